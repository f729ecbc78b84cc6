import { useEffect, useState } from 'react';

/**
 * A QR code of `value` (error correction H, with a quiet margin), drawn as SVG so it needs no canvas. The encoder is
 * loaded with the first code drawn, so it stays out of the interface's launch scripts.
 */
export function QrCode({ value, size, label }: { value: string; size: number; label?: string }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    import('qrcode')
      .then(({ default: QRCode }) => QRCode.toString(value, { type: 'svg', errorCorrectionLevel: 'H', margin: 4, width: size }))
      .then((svg) => live && setSrc(`data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`))
      .catch((error: unknown) => console.error('[QrCode] could not draw the code:', error));
    return () => {
      live = false;
    };
  }, [value, size]);
  return (
    <div className="qr-code" style={{ width: size, height: size }} data-testid="qr-code" data-value={value}>
      {src && <img src={src} width={size} height={size} alt={label ?? ''} />}
    </div>
  );
}
