#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "recording/recording_error.h"

namespace lumiflic {

struct ClipSettings {
  // The VP8 encoder of libavcodec (libvpx).
  std::string encoder = "libvpx";
  // Encoder threads. libvpx's VP8 threads wait for each other by spinning: in a
  // real-time 1280x720 recording two took 3 times the CPU of one and, on a busy
  // machine, longer per picture (30 ms against 10 ms); at 1920x1080, with the
  // second core busy, a picture in ten took 280 ms or more against 80 ms at worst
  // on one thread. One it is, at every size.
  int threads = 1;
  // libvpx's speed step for real time (4 to 16): higher is faster and coarser. On
  // a noisy moving 1280x720 scene 14 encodes a quarter faster than 8 for 0.25 dB
  // less; 16 is faster again but loses 0.85 dB.
  int speed = 14;
  // Pictures waiting for the encoder before a tick's picture is dropped: half a
  // second at the fastest tick, for the encoder's slow moments.
  int queueFrames = 8;
};

// WebM/VP8 of bottom-up BGR pictures, each stamped with its own time, encoded for
// real time. Not thread-safe: one thread drives it from Prepare to Finish.
class ClipEncoder {
 public:
  ClipEncoder();
  ~ClipEncoder();  // finishes the file when it is still open
  ClipEncoder(const ClipEncoder&) = delete;
  ClipEncoder& operator=(const ClipEncoder&) = delete;

  // Opens the encoder for width x height pictures; nothing is written yet, so a
  // missing or refusing encoder leaves no file behind.
  RecordingError Prepare(int width, int height, const ClipSettings& settings);
  // Writes the file header to `fd`, which the encoder owns from here on (closed by
  // Finish), through to the file: a disk with no room for it fails here, not at
  // the first picture. `path` names it in errors.
  RecordingError Begin(int fd, std::string path);
  // One picture (rows of width*3 bytes, bottom row first) at `ptsMs` milliseconds
  // from the clip's start; times must increase.
  RecordingError Encode(const uint8_t* bottomUpBgr, int64_t ptsMs);
  // Drains the encoder, writes the index and closes the file. The last picture
  // lasts until `endPtsMs` when that is after it (it was shown until the stop),
  // else as long as the gap before it, and a lone picture 1 ms. After a write
  // error the file ends at what reached the disk, which stays playable up to there.
  RecordingError Finish(int64_t endPtsMs = -1);

  // Encoded pictures handed to the file so far.
  int64_t frames() const;
  // Of those, the ones whose bytes have been written out (the muxer and the I/O
  // buffer hold the rest): after a write error, what the file has.
  int64_t framesOnDisk() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumiflic
