#pragma once
// Failures of document-model calls. Each carries the text the user sees in
// the application's error box.

#include <cstdint>
#include <stdexcept>
#include <string>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011F);

// Base of every document-model failure; what() is the user-visible text.
class DomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call that returned a failing result code. The text is the given
// description, else the known text of the code, else "OLE error %.8x".
class OleSysError : public DomError {
public:
    explicit OleSysError(HRESULT code, const std::string& description = {});
    HRESULT Code() const { return code_; }
    static std::string TextOf(HRESULT code, const std::string& description);

private:
    HRESULT code_;
};

// A call that failed before anything of it reached the page: the page's
// renderer was gone already, or the object's document was no longer the one
// shown (the page had moved on). Nothing that it asked for happened. A
// disconnection while the call was out, or an answer that came too late, is a
// plain OleSysError: the call may have taken effect there.
class PageNotReachedError : public OleSysError {
public:
    PageNotReachedError() : OleSysError(RPC_E_DISCONNECTED) {}
};

// An object that does not offer the interface asked of it.
class IntfCastError : public DomError {
public:
    IntfCastError() : DomError("Interface not supported") {}
};

// A value of one kind that cannot be taken as another.
class VariantTypeCastError : public DomError {
public:
    VariantTypeCastError(const std::string& fromType, const std::string& toType);
};

// A late-bound name that the object does not know.
class MethodNotSupportedError : public DomError {
public:
    explicit MethodNotSupportedError(const std::string& method);
};

// An index outside a list.
class ListIndexError : public DomError {
public:
    explicit ListIndexError(int32_t index);
};

// Throws OleSysError when code is a failure (negative).
void OleCheck(HRESULT code);
