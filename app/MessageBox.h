#pragma once
// The program's own message boxes: modal, captioned with the application
// title, one OK button. While one is open its event loop keeps serving the
// timers and other events.

#include <QString>
#include <functional>
#include <string_view>

// The application title: window caption, message box caption, tray tip.
inline constexpr char AppTitle[] = "Velmora";

// A message of the program's own; the text is 8-bit (code page 936).
void AppMessageBox(std::string_view text);

// The error box that reports a failed event handler, showing the failure's
// text (UTF-8, or code page 936 where it is not UTF-8).
void AppErrorBox(std::string_view text);

// Replaces the real boxes (tests record the texts instead of blocking).
// An empty recorder brings the real box back.
using TBoxRecorder = std::function<void(const QString& text)>;
void SetMessageBoxRecorder(TBoxRecorder recorder);
void SetErrorBoxRecorder(TBoxRecorder recorder);
