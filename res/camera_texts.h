#pragma once

#include <cstdint>

// The texts and sizes of the camera start-up, the separate window and the base
// notices, kept together as plain UTF-8 constants.
namespace lumiflic::res {

inline constexpr const char* kNoCaptureDeviceMessage =
    "キャプチャデバイスが検出できませんでした。\nアプリケーションを終了します。";
inline constexpr const char* kUnsupportedFormatMessage = "24bit RGB及びYUY2にしか対応していません";
inline constexpr const char* kBaseShotMessage =
    "ベース画像を撮影します。\nカメラの視界に人や動くものが入らないようにしてから、"
    "OKをクリックしてください。";
inline constexpr const char* kFrameSizeMessage =
    "カメラの画像サイズに対応していません。\nアプリケーションを終了します。";
inline constexpr const char* kOutOfMemoryMessage =
    "画像用のメモリを確保できませんでした。\nアプリケーションを終了します。";
inline constexpr const char* kBaseRegisteredMessage = "ベース画像が登録されました。";
inline constexpr const char* kReregisterQuestion = "ベース画像を再登録しますか？";

inline constexpr const char* kSeparateWindowTitle = "元画像";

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
