/*
 * Decodes the built-in PNG images into one icon bundle, registering wx's PNG handler first where
 * it is absent, and leaves out an image that fails to decode.
 */
#include "ui/app/app_icon.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include "res/icons.h"

wxIconBundle AppIconBundle() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxIconBundle bundle;
  for (const auto& image : lumiflic::res::AppIconImages()) {
    wxMemoryInputStream stream(image.png, image.length);
    wxImage png(stream, wxBITMAP_TYPE_PNG);
    if (!png.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(png));
    bundle.AddIcon(icon);
  }
  return bundle;
}
