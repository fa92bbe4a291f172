/*
 * Builds each kind of Variant by setting only the tag and its matching field on a default, Empty
 * value, and names each kind for conversion errors.
 */
#include "Variant.h"

Variant Variant::Null()
{
    Variant v;
    v.type_ = VarType::Null;
    return v;
}

Variant Variant::FromInt(int32_t value)
{
    Variant v;
    v.type_ = VarType::Integer;
    v.int_ = value;
    return v;
}

Variant Variant::FromBool(bool value)
{
    Variant v;
    v.type_ = VarType::Boolean;
    v.bool_ = value;
    return v;
}

Variant Variant::FromDouble(double value)
{
    Variant v;
    v.type_ = VarType::Double;
    v.double_ = value;
    return v;
}

Variant Variant::FromString(std::u16string value)
{
    Variant v;
    v.type_ = VarType::String;
    v.string_ = std::move(value);
    return v;
}

// A null pointer still gives a Dispatch variant, so callers must check AsObject as well as Type.
Variant Variant::FromObject(std::shared_ptr<IDispatch> object)
{
    Variant v;
    v.type_ = VarType::Dispatch;
    v.object_ = std::move(object);
    return v;
}

Variant Variant::FromUnknown()
{
    Variant v;
    v.type_ = VarType::Unknown;
    return v;
}

std::string Variant::TypeName() const
{
    switch (type_) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Boolean: return "Boolean";
    case VarType::Double: return "Double";
    // The String kind reports itself as OleStr, the name users see in conversion errors.
    case VarType::String: return "OleStr";
    case VarType::Dispatch: return "Dispatch";
    case VarType::Unknown: return "Unknown";
    }
    // Reached only when type_ holds a value outside the enumerators, since every listed case
    // returns above.
    return "Unknown";
}
