import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { AnnotationProvider, useAnnotation } from './AnnotationProvider';

describe('annotation provider', () => {
  it('outside its provider the hook names both; inside, the tool starts at select and follows the panel', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAnnotation())).toThrow('useAnnotation must be used within an AnnotationProvider');
    const { result } = renderHook(() => useAnnotation(), { wrapper: AnnotationProvider });
    expect(result.current.activeAnnotationToolId).toBe('select');
    expect(result.current.annotationApiRef.current).toBeNull();
    act(() => result.current.setActiveAnnotationToolId('ink'));
    expect(result.current.activeAnnotationToolId).toBe('ink');
  });
});
