// The element that bears an id.

#include "PageTestSupport.h"

// ---- What the document's answer turns into

struct AnswerCase {
    const char* name;
    Variant answer;
    // Empty: the answer means "no element here".
    std::string error;
};

// Each case is built on its own MemDocument inside the test body, so the fixture needs no setup of
// its own.
class GetElementByIdAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(GetElementByIdAnswer, NoObjectIsNoneAnythingElseFailsAndKeepsTheOutReference)
{
    const auto& c = GetParam();
    auto page = MemDocument::New();
    // The fake page gives this case's answer whatever id it is asked for, so the id passed below
    // only names the call.
    page->AnswerGetElementById = [&](const std::u16string&) { return c.answer; };
    // elem starts out holding an unrelated element, so the test can tell "set to null" apart from
    // "left as it was".
    auto earlier = std::make_shared<MemElement>(u"a");
    std::shared_ptr<IHTMLElement> elem = earlier;

    // ErrorOf returns the DomError text, or an empty string when nothing is thrown.
    EXPECT_EQ(ErrorOf([&] { FindElementById(page, "btnEnd", elem); }), c.error);
    // A "none" answer overwrites the out reference with null. A failing answer leaves the earlier
    // element in place, so a caller that catches the error still holds its previous pointer.
    if (c.error.empty())
        EXPECT_EQ(elem, nullptr);
    else
        EXPECT_EQ(elem, earlier);
}

// Only two answers mean "no element": an empty variant, and an object variant holding null. Each
// other non-object kind fails with a conversion message naming its variant type. An object that is
// not an element fails with "Interface not supported".
INSTANTIATE_TEST_SUITE_P(
    Kinds, GetElementByIdAnswer,
    ::testing::Values(
        AnswerCase{"Empty", Variant(), ""},
        AnswerCase{"NullObject", Variant::FromObject(nullptr), ""},
        AnswerCase{"Null", Variant::Null(), "Could not convert variant of type (Null) into type (Dispatch)"},
        AnswerCase{"Integer", Variant::FromInt(0), "Could not convert variant of type (Integer) into type (Dispatch)"},
        AnswerCase{"Text", Variant::FromString(u"btnEnd"),
                   "Could not convert variant of type (OleStr) into type (Dispatch)"},
        AnswerCase{"Boolean", Variant::FromBool(false),
                   "Could not convert variant of type (Boolean) into type (Dispatch)"},
        AnswerCase{"Unknown", Variant::FromUnknown(),
                   "Could not convert variant of type (Unknown) into type (Dispatch)"},
        AnswerCase{"ObjectThatIsNoElement", Variant::FromObject(MemObject::New()), "Interface not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindElementById, AnElementAnswerIsTakenAsIs)
{
    auto page = MemDocument::New();
    // The answer is this cell object itself.
    auto cell = page->AddTable({{u"x"}})->Row(0)->Cell(0);
    page->AnswerGetElementById = [&](const std::u16string&) { return Variant::FromObject(cell); };
    std::shared_ptr<IHTMLElement> elem;
    FindElementById(page, "anything", elem);
    // This compares pointers, so the out reference must be the very object the page answered with.
    EXPECT_EQ(elem, cell);
}

// ---- The call made on each document

TEST(FindElementById, AsksForTheIdUnchangedAsUtf16)
{
    auto page = MemDocument::New();
    std::shared_ptr<IHTMLElement> elem;
    // A leading blank with Chinese text, an all-upper-case id and an empty id. Each must reach the
    // page unchanged, with no trimming and no case folding, and even the empty id is still asked
    // for.
    for (const char* id : {" 课程 Btn", "BTNEND", ""}) {
        FindElementById(page, A(id), elem);
        EXPECT_EQ(page->InvokedMethod, u"GetElementByID");
        ASSERT_EQ(page->InvokedArgs.size(), 1u);
        ASSERT_EQ(page->InvokedArgs[0].Type(), VarType::String);
        // A turns the UTF-8 literal into the program's 8-bit text, so the expected argument is
        // that same 8-bit text widened back to UTF-16.
        EXPECT_EQ(page->InvokedArgs[0].AsString(), AnsiToWide(A(id)));
    }
    // The page has no frames, so each of the three lookups makes exactly one Invoke.
    EXPECT_EQ(page->Calls(MemCall::Invoke), 3);
}

TEST(FindElementById, FailureOfTheCallReachesTheCallerWithThePagesDescription)
{
    auto page = MemDocument::New();
    // With a description given, the failing call's description becomes the error text.
    page->FailOn(MemCall::Invoke, DISP_E_EXCEPTION, "Object required");
    auto earlier = std::make_shared<MemElement>(u"a");
    std::shared_ptr<IHTMLElement> elem = earlier;
    EXPECT_EQ(ErrorOf([&] { FindElementById(page, "TxtName", elem); }), "Object required");
    // As with a bad answer, a failed call leaves the out reference untouched.
    EXPECT_EQ(elem, earlier);

    page->FailOn(MemCall::Invoke, DISP_E_EXCEPTION);
    // Without a description, the message falls back to the system text for the code.
    EXPECT_EQ(ErrorOf([&] { FindElementById(page, "TxtName", elem); }), "Exception occurred");
}

TEST(FindElementById, FailureInAFrameLeavesNone)
{
    auto page = MemDocument::New();
    auto frame = MemDocument::New();
    frame->FailOn(MemCall::Invoke, E_FAIL);
    page->AddFrame(frame);
    std::shared_ptr<IHTMLElement> elem = std::make_shared<MemElement>(u"a");
    // The error carries E_FAIL's system text, since the frame gives no description of its own.
    EXPECT_EQ(ErrorOf([&] { FindElementById(page, "TxtName", elem); }), "Unspecified error");
    // Unlike a failure on the page itself, a failure inside a frame leaves null behind rather than
    // the earlier element: the page's own "none" answer has already been applied.
    EXPECT_EQ(elem, nullptr);
}

// ---- The out reference

TEST(FindElementById, EachLookUpLeavesOnlyItsOwnAnswer)
{
    auto popup = MemDocument::New();
    auto main = MemDocument::New();
    auto endButton = popup->AddElement(u"input")->Id(u"btnEnd");
    auto frame = MemDocument::New();
    auto timeTip = frame->AddElement(u"div")->Id(u"divTotalTimeTip");
    main->AddFrame(frame);

    std::shared_ptr<IHTMLElement> elem;
    // The same out reference is reused across three lookups, on two separate documents.
    FindElementById(popup, "btnEnd", elem);
    EXPECT_EQ(elem, endButton);
    FindElementById(main, "divTotalTimeTip", elem);
    // divTotalTimeTip lives only in main's frame, so this hit comes from the frame walk.
    EXPECT_EQ(elem, timeTip);
    FindElementById(main, "btnEnd", elem);
    // btnEnd exists only in popup, so this lookup clears elem instead of keeping timeTip from the
    // lookup before.
    EXPECT_EQ(elem, nullptr);
}
