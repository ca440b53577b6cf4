#pragma once

#include <cstdint>

#include "pipeline/translatable.h"

// The texts and sizes of the camera start-up, the separate window and the base
// notices, kept together as plain constants. The texts are English source texts,
// shown through the catalogs in po/.
namespace lumiflic::res {

inline constexpr const char* kUnsupportedFormatMessage =
    N_("Only 24-bit RGB and YUY2 are supported.");
inline constexpr const char* kBaseShotMessage =
    N_("The background picture is taken next.\nKeep people and moving things out of the "
       "camera's view, then click OK.");
inline constexpr const char* kFrameSizeMessage =
    N_("The camera's picture size is not supported.\nThe application will now close.");
inline constexpr const char* kOutOfMemoryMessage =
    N_("There is not enough memory for the pictures.\nThe application will now close.");
inline constexpr const char* kBaseRegisteredMessage =
    N_("The background picture has been registered.");
inline constexpr const char* kReregisterQuestion = N_("Register the background picture again?");

inline constexpr const char* kSeparateWindowTitle = N_("Source Picture");

// The main frame's client area for a picture of width x height: the picture is
// painted two pixels wider than the client, and 25 pixels of text sit above it
// (+2 more rows of border).
constexpr int32_t kFrameClientExtraWidth = 2;
constexpr int32_t kFrameClientExtraHeight = 27;

// The separate window: right of the view's left edge by this much, at its top,
// and its outer size the picture's plus the window border and title.
constexpr int32_t kSeparateWindowOffsetX = 280;
constexpr int32_t kSeparateWindowExtraWidth = 6;
constexpr int32_t kSeparateWindowExtraHeight = 32;

}  // namespace lumiflic::res
