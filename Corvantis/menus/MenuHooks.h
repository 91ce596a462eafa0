// Points the platform's menu hooks at the shell's menus: the command items,
// the colour and text style menus, the arc interior submenu, the popups,
// the context menu and the colour panel.
#pragma once

void Menus_InstallShellHooks();
