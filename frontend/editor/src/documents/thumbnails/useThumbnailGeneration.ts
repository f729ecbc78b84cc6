import { useMemo } from 'react';
import { thumbnailService } from './thumbnailService';
import { ThumbnailRequestQueue } from './thumbnailRequests';

const sharedQueue = new ThumbnailRequestQueue(thumbnailService);

/** Page thumbnails for page views: batched requests over the shared thumbnail service. */
export function useThumbnailGeneration() {
  return useMemo(
    () => ({
      requestThumbnail: (pageKey: string, file: File, pageNumber: number) => sharedQueue.requestThumbnail(pageKey, file, pageNumber),
      generateThumbnails: thumbnailService.generateThumbnails.bind(thumbnailService),
      addThumbnailToCache: thumbnailService.addThumbnailToCache.bind(thumbnailService),
      getThumbnailFromCache: thumbnailService.getThumbnailFromCache.bind(thumbnailService),
      getCacheStats: thumbnailService.getCacheStats.bind(thumbnailService),
      stopGeneration: thumbnailService.stopGeneration.bind(thumbnailService),
      clearPDFCacheForFile: thumbnailService.clearPDFCacheForFile.bind(thumbnailService),
      destroyThumbnails: () => sharedQueue.destroy(),
    }),
    [],
  );
}
