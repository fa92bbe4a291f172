#pragma once
// The script texts the live document model sends to the page.

// Installs the page-side helper in the current document of the world it runs
// in (once per document); evaluates to true.
extern const char* const kLiveDomHelper;

// A question is sent as kLiveDomCallHead + <JSON string literal holding the
// question as JSON text> + kLiveDomCallTail. The question never becomes code:
// the helper parses it with JSON.parse.
extern const char* const kLiveDomCallHead;
extern const char* const kLiveDomCallTail;

// The world the program's scripts run in: not the page's (0) and not the one
// Qt hands to application scripts (1), so nothing else shares it.
constexpr unsigned kLiveDomWorldId = 64;

// Run as each new document of a frame is made (not the top document's):
// kFrameArrivalScript + "(" + <JSON string literal of the mark> + ")" writes
// the mark to the console, where the program sees that a frame's document
// arrived.
extern const char* const kFrameArrivalScript;
