/*
 * Writes the painted picture to a file after a tick: one text line with its sizes and screen
 * position, then the raw bytes.
 */
#include "ui/app/picture_dump.h"

#include <cstdio>

#include <wx/window.h>

namespace lumiflic {

void PictureDump::AfterTick(const FrameStore& store, const TickPicture&) {
  // Counted even when nothing is written, so tick numbers in the dumps may skip.
  ++tickCount_;
  if (!store.configured()) return;
  const wxPoint origin = view_.ClientToScreen(wxPoint(0, 0));
  const wxSize client = view_.GetClientSize();
  const std::string tmp = path_ + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "LUMIFLIC-DUMP tick=%u mode=%d width=%u height=%u x=%d y=%d cw=%d ch=%d\n",
               tickCount_, static_cast<int>(effects_.mode), store.width, store.height, origin.x,
               origin.y, client.x, client.y);
  const bool ok =
      std::fwrite(store.output.data(), 1, store.PictureBytes(), f) == store.PictureBytes();
  // fclose comes first, so the file is closed even after a short write.
  if (std::fclose(f) == 0 && ok) std::rename(tmp.c_str(), path_.c_str());
}

}  // namespace lumiflic
