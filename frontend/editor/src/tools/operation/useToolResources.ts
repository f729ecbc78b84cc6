import { useCallback, useEffect, useRef } from 'react';
import { engineHooks } from '../../documents/engineHooks';
import { preferencesService } from '../../app/preferences/preferencesService';
import { toolRunnerIntegrations } from './runnerIntegrations';

export interface DownloadInfo {
  url: string | null;
  filename: string;
}

/**
 * The files of a reply archive, expanded as the user's preferences allow; without an archive reader the
 * archive itself is kept as the result. A failure is logged and gives no files.
 */
export async function expandReplyArchive(blob: Blob, name = 'results.zip'): Promise<File[]> {
  const zip = toolRunnerIntegrations.zip;
  if (!zip) return [new File([blob], name, { type: blob.type || 'application/zip' })];
  try {
    return await zip.extractWithPreferences(blob, {
      autoUnzip: preferencesService.getPreference('autoUnzip'),
      autoUnzipFileLimit: preferencesService.getPreference('autoUnzipFileLimit'),
    });
  } catch (error) {
    console.error('[toolResources] could not expand the reply archive', error);
    return [];
  }
}

/** Object URLs, thumbnails, reply archives and downloads of one runner. */
export function useToolResources() {
  const urls = useRef<string[]>([]);

  const track = useCallback((url: string) => {
    urls.current.push(url);
    return url;
  }, []);

  const cleanupBlobUrls = useCallback(() => {
    for (const url of urls.current.splice(0)) {
      try {
        URL.revokeObjectURL(url);
      } catch (error) {
        console.warn('[toolResources] could not revoke', url, error);
      }
    }
  }, []);

  useEffect(() => cleanupBlobUrls, [cleanupBlobUrls]);

  const generateThumbnails = useCallback(async (files: File[]): Promise<string[]> => {
    const thumbnails: string[] = [];
    for (const file of files) {
      try {
        thumbnails.push((await engineHooks.generateThumbnailForFile(file)) ?? '');
      } catch (error) {
        console.warn('[toolResources] no thumbnail for', file.name, error);
        thumbnails.push('');
      }
    }
    return thumbnails;
  }, []);

  const extractZipFiles = useCallback((blob: Blob, name = 'results.zip'): Promise<File[]> => expandReplyArchive(blob, name), []);

  const createDownloadInfo = useCallback(
    async (files: File[], operationType: string): Promise<DownloadInfo> => {
      if (files.length === 1) return { url: track(URL.createObjectURL(files[0])), filename: files[0].name };
      const filename = `${operationType}_results.zip`;
      const zip = toolRunnerIntegrations.zip;
      if (!zip || files.length === 0) return { url: null, filename: '' };
      try {
        const archive = await zip.createZipFromFiles(files, filename);
        return { url: track(URL.createObjectURL(archive)), filename };
      } catch (error) {
        console.error('[toolResources] could not pack the results for download', error);
        return { url: null, filename: '' };
      }
    },
    [track],
  );

  return { cleanupBlobUrls, generateThumbnails, extractZipFiles, createDownloadInfo };
}
