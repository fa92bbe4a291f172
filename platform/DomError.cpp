/*
 * Builds the user-visible texts of document-model failures and turns failing result codes into
 * exceptions. OleSysError gets its text from TextOf: a non-empty description wins, else the fixed
 * text of a listed code, else the code in hexadecimal. The other errors put their arguments into
 * fixed sentences.
 */
#include "DomError.h"

#include <cstdio>

namespace {

// Gives nullptr for any code not listed, which sends TextOf on to the hexadecimal text.
const char* KnownText(HRESULT code)
{
    switch (code) {
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_ABORT: return "Operation aborted";
    case E_FAIL: return "Unspecified error";
    case E_ACCESSDENIED: return "Access is denied";
    case E_OUTOFMEMORY: return "Not enough storage is available to complete this operation";
    case E_INVALIDARG: return "The parameter is incorrect";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_EXCEPTION: return "Exception occurred";
    case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients";
    case RPC_E_TIMEOUT: return "This operation returned because the timeout period expired";
    default: return nullptr;
    }
}

} // namespace

std::string OleSysError::TextOf(HRESULT code, const std::string& description)
{
    if (!description.empty())
        return description;
    if (const char* known = KnownText(code))
        return known;
    char buf[32];
    // The cast to unsigned prints a negative code as its eight hex digits, e.g. 0x80001234 gives
    // "OLE error 80001234" (18 characters, within the 32-byte buffer).
    std::snprintf(buf, sizeof buf, "OLE error %.8X", static_cast<uint32_t>(code));
    return buf;
}

OleSysError::OleSysError(HRESULT code, const std::string& description)
    : DomError(TextOf(code, description)), code_(code)
{
}

VariantTypeCastError::VariantTypeCastError(const std::string& fromType, const std::string& toType)
    : DomError("Could not convert variant of type (" + fromType + ") into type (" + toType + ")")
{
}

MethodNotSupportedError::MethodNotSupportedError(const std::string& method)
    : DomError("Method '" + method + "' not supported by automation object")
{
}

ListIndexError::ListIndexError(int32_t index)
    : DomError("List index out of bounds (" + std::to_string(index) + ")")
{
}

void OleCheck(HRESULT code)
{
    // Only negative codes fail; S_OK and every other non-negative code return silently.
    if (code < 0)
        throw OleSysError(code);
}
