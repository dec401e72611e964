// How the program that starts a download wants it done: built once at start-up and handed
// down, so the downloaders read no process-wide settings.
#pragma once

struct DownloadOptions {
  // Which downloader: 2 the URL-moniker one, 3 the two-range one, any other value (1 by
  // default) the single-stream one.
  int type = 1;
  // False when the HTTP library could not be initialised: the two-range downloader then
  // fails every run at once instead of starting transfers.
  bool httpLibraryReady = true;
  // The single-stream downloader also computes the package's BLAKE2b-512 as it arrives,
  // for the publisher's signature.
  bool prehash = false;
};
