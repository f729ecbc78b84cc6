import { clickDownloadLink } from '../../app/download';

// The one download routine of the workbench: the bytes go to the web view as a download under the given name.

/**
 * Starts the download of `data` as `filename` through a temporary object URL and a link with the download
 * attribute. Answers the saved path: the file's disk path when it has one, else null (a plain browser download).
 */
export async function downloadFile(data: Blob, filename: string, diskPath?: string | null): Promise<string | null> {
  const url = URL.createObjectURL(data);
  try {
    clickDownloadLink(url, filename);
  } finally {
    // The browser has taken the bytes once the click returns; a short grace keeps slow engines happy.
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
  return diskPath ?? null;
}
