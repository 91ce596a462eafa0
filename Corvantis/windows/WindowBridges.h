// The shell's side of the window bridges: the hooks through which the
// engine and the platform reach the book windows, their sketch views and
// the menus the engine builds (platform/bridges.h, platform/hooks.h).
#pragma once

// Fills the hooks and the engine's platform procedures of the windows;
// once at launch (tests call it as the application does).
void Windows_InstallShellHooks();
