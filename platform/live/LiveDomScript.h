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
