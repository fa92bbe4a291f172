#pragma once
// The program's look: its icon and its fonts.

#include <QIcon>

class QStyle;

// Registers the layout's pictures and the icon (kept in a static library);
// safe to call again.
void LoadResources();

// The program icon, in 16, 32 and 48 pixels.
QIcon ProgramIcon();

// The window font "宋体" is drawn with WenQuanYi Micro Hei where SimSun is
// not installed (its Mono face first: its Latin characters have one width,
// as SimSun's do, so blanks and dots take room as laid out).
void RegisterFontSubstitutes();

// The application's style, but a password field shows each character as "*".
QStyle* StarPasswordStyle();
