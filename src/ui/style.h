#pragma once
// Metrics shared by many screens, named once.
namespace Style {
inline constexpr int kNarrowWidth = 700;      // below it a screen is narrow (page header, margins)
inline constexpr int kShellNarrowWidth = 600; // the home shell switches its layout here
inline constexpr int kToastMs = 2800;
inline constexpr int kSnackMs = 4000;
inline constexpr int kThemeFadeMs = 200;
inline constexpr int kPageTransitionMs = 250;
inline constexpr int kDialogTransitionMs = 150;
inline constexpr int kSheetTransitionMs = 250;
inline constexpr double kDefaultBarrierAlpha = 0.54;
}  // namespace Style
