#pragma once

#include "pipeline/translatable.h"

// What the about dialog says about the program and its maker. The address is both
// the link's text and the only page the dialog ever opens; it must stay a plain
// https:// URL (checked at build time).
namespace lumiflic::about {

inline constexpr char kProductName[] = "Lumiflic";
inline constexpr char kMakerName[] = "Lumiflic developers";
inline constexpr char kNotice[] = "Copyright (C) 2026 Lumiflic developers";
// Translated where they are shown.
inline constexpr char kCreditProgrammer[] = N_("Programming: Lumiflic developers");
inline constexpr char kCreditSupervisor[] = N_("Supervision: Lumiflic developers");
inline constexpr char kMakerUrl[] = "https://lumiflic.example/";

}  // namespace lumiflic::about
