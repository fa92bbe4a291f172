#pragma once
// The small tagged value that document-model calls take and give back where
// the kind of the answer matters (empty, null, text, integer, object, ...).

#include <cstdint>
#include <memory>
#include <string>

struct IDispatch;

enum class VarType { Empty, Null, Integer, Boolean, Double, String, Dispatch, Unknown };

class Variant {
public:
    Variant() = default;  // Empty
    static Variant Null();
    static Variant FromInt(int32_t value);
    static Variant FromBool(bool value);
    static Variant FromDouble(double value);
    static Variant FromString(std::u16string value);
    // An object reference; a null pointer is a Dispatch variant that holds no object.
    static Variant FromObject(std::shared_ptr<IDispatch> object);
    // A reference to something that is not an automation object.
    static Variant FromUnknown();

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }

    int32_t AsInt() const { return int_; }
    bool AsBool() const { return bool_; }
    double AsDouble() const { return double_; }
    const std::u16string& AsString() const { return string_; }
    const std::shared_ptr<IDispatch>& AsObject() const { return object_; }

    // The name of the kind as the user sees it in conversion errors
    // ("Empty", "Null", "Integer", "OleStr", "Dispatch", ...).
    std::string TypeName() const;

private:
    VarType type_ = VarType::Empty;
    int32_t int_ = 0;
    bool bool_ = false;
    double double_ = 0;
    std::u16string string_;
    std::shared_ptr<IDispatch> object_;
};
