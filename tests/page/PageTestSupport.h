#pragma once
// Helpers shared by the page access tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Cp936.h"
#include "MemDom.h"
#include "uGetHtmlElement.h"

// The program's 8-bit text of a UTF-8 literal.
inline std::string A(const char* utf8)
{
    return Utf8ToAnsi(utf8);
}

// The text of the DomError that `run` throws; empty when it throws none.
template <class F>
std::string ErrorOf(F&& run)
{
    try {
        run();
    } catch (const DomError& e) {
        return e.what();
    }
    return {};
}

// Gives every test a fresh, empty ElemList, as the main window does.
class WithElemList : public ::testing::Test {
protected:
    void SetUp() override { ElemList = std::make_unique<TElemList>(); }
    void TearDown() override { ElemList.reset(); }
};

template <class P>
class WithElemListP : public WithElemList, public ::testing::WithParamInterface<P> {};
