export * from './thumbnailGeneration';
export { readFileBytes, forgetFileBytes } from './fileBytesCache';
export { generateImageThumbnail } from './imageThumbnail';
export { thumbnailService, ThumbnailService, type PageThumbnailResult, type ThumbnailProgress } from './thumbnailService';
export { ThumbnailRequestQueue } from './thumbnailRequests';
export { useThumbnailGeneration } from './useThumbnailGeneration';
export { generateProcessedFile } from './processedFile';
