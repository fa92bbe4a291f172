// Completeness, and the walk from a document through its frames that every
// page access function shares.

#include <functional>
#include <tuple>

#include "PageTestSupport.h"

namespace {

// A complete document holding what every operation below looks for: a table
// and a link "目标" with the id "target".
struct Target {
    // A document made without a state counts as complete, so IsDocComplete can walk into it.
    std::shared_ptr<MemDocument> doc = MemDocument::New();
    std::shared_ptr<MemTable> table = doc->AddTable({{u"t"}});
    // The link text matches the exact spec below in full and the contains spec in part, and its id
    // matches ById.
    std::shared_ptr<MemElement> link = doc->AddLink(u"目标")->Id(u"target");
};

// Each finder wrapper has the same signature, so kFinders can hold plain function pointers, and
// each starts from a null out reference.
std::shared_ptr<IHTMLElement> ById(const std::shared_ptr<IHTMLDocument2>& doc)
{
    std::shared_ptr<IHTMLElement> elem;
    FindElementById(doc, "target", elem);
    return elem;
}

std::shared_ptr<IHTMLElement> BySpecEquals(const std::shared_ptr<IHTMLDocument2>& doc)
{
    std::shared_ptr<IHTMLElement> elem;
    // '=' separators with a lower-case tag and property name, and the whole link text as the
    // value.
    FindElemBySpec(doc, A("a=innerText=目标"), elem);
    return elem;
}

std::shared_ptr<IHTMLElement> BySpecContains(const std::shared_ptr<IHTMLDocument2>& doc)
{
    std::shared_ptr<IHTMLElement> elem;
    // '|' separators, upper-case tag and property names, and only the link text's last character
    // as the value. The hit shows that names are matched regardless of case and that this form
    // matches part of the text.
    FindElemBySpec(doc, A("A|INNERTEXT|标"), elem);
    return elem;
}

struct NamedFinder {
    const char* name;
    std::shared_ptr<IHTMLElement> (*find)(const std::shared_ptr<IHTMLDocument2>&);
};

// Order matters: kOperations refers to these entries by index 0, 1 and 2.
const NamedFinder kFinders[] = {
    {"FindElementById", ById},
    {"FindElemBySpecEquals", BySpecEquals},
    {"FindElemBySpecContains", BySpecContains},
};

// Every function that walks the frames, run on `page`; true when it reached
// the target document and took the target from it.
struct Operation {
    const char* name;
    std::function<bool(const std::shared_ptr<MemDocument>& page, const Target& target)> reaches;
};

bool ReachesByFinder(const NamedFinder& finder, const std::shared_ptr<MemDocument>& page, const Target& target)
{
    // Comparing with target.link proves the element came from the target document and not from
    // some other document on the route.
    return finder.find(page) == target.link;
}

const Operation kOperations[] = {
    {"IsDocComplete",
     [](const auto& page, const Target& target) {
         // True only when the whole walk says complete and the target's readyState was read
         // exactly once, so the walk reached the target and did not read it twice.
         return IsDocComplete(page) && target.doc->Calls(MemCall::readyState) == 1;
     }},
    {"CollectElemsByTag",
     [](const auto& page, const Target& target) {
         CollectElemsByTag(page, "table", true);
         // WithElemList gives each test a fresh ElemList, so a size of one means only the target's
         // table was collected.
         return ElemList->size() == 1 && ElemList->front()->Elem == target.table;
     }},
    {"FindElementById", [](const auto& page, const Target& t) { return ReachesByFinder(kFinders[0], page, t); }},
    {"FindElemBySpecEquals", [](const auto& page, const Target& t) { return ReachesByFinder(kFinders[1], page, t); }},
    {"FindElemBySpecContains", [](const auto& page, const Target& t) { return ReachesByFinder(kFinders[2], page, t); }},
};

// Used as the name generator for gtest, so each parameter's name field must be unique and a valid
// identifier.
template <class T>
std::string NameOf(const ::testing::TestParamInfo<T>& info)
{
    return info.param.name;
}

} // namespace

// ---- IsDocComplete on one document

struct ReadyCase {
    const char* name;
    std::u16string state;
    bool complete;
};

class IsDocCompleteReadyState : public ::testing::TestWithParam<ReadyCase> {};

TEST_P(IsDocCompleteReadyState, ComparesTheStateRegardlessOfLatinLetterCase)
{
    const auto& c = GetParam();
    auto doc = MemDocument::New(c.state);
    doc->AddFrame(MemDocument::New());
    // With one frame below a complete document there are two fetches of the frames collection: one
    // for its length and one for the single entry.
    EXPECT_EQ(IsDocComplete(doc), c.complete);
    // The frames are visited only below a complete document.
    EXPECT_EQ(doc->Calls(MemCall::frames), c.complete ? 2 : 0);
}

// Only the letters of "complete" count, in any Latin case. Other states, an empty text, blanks on
// either side and full-width letters do not, so the comparison neither trims nor folds anything
// beyond A–Z.
INSTANTIATE_TEST_SUITE_P(States, IsDocCompleteReadyState,
                         ::testing::Values(ReadyCase{"Lower", u"complete", true},
                                           ReadyCase{"Capital", u"Complete", true},
                                           ReadyCase{"Upper", u"COMPLETE", true},
                                           ReadyCase{"Mixed", u"cOmPlEtE", true},
                                           ReadyCase{"Interactive", u"interactive", false},
                                           ReadyCase{"Loading", u"loading", false},
                                           ReadyCase{"Loaded", u"loaded", false},
                                           ReadyCase{"Uninitialized", u"uninitialized", false},
                                           ReadyCase{"EmptyText", u"", false},
                                           ReadyCase{"TrailingBlank", u"complete ", false},
                                           ReadyCase{"LeadingBlank", u" complete", false},
                                           ReadyCase{"FullWidthLetters", u"ｃｏｍｐｌｅｔｅ", false}),
                         NameOf<ReadyCase>);

TEST(IsDocComplete, NoDocumentIsNotComplete)
{
    // A null document yields false instead of an error.
    EXPECT_FALSE(IsDocComplete(nullptr));
}

TEST(IsDocComplete, FirstIncompleteFrameInPreOrderEndsTheWalk)
{
    // doc -> frame 0 -> frame 0.0 (interactive); frame 1 (loading); frame 2.
    auto doc = MemDocument::New();
    auto frame0 = MemDocument::New();
    auto nested = MemDocument::New(u"interactive");
    auto frame1 = MemDocument::New(u"loading");
    auto frame2 = MemDocument::New();
    frame0->AddFrame(nested);
    doc->AddFrame(frame0);
    doc->AddFrame(frame1);
    doc->AddFrame(frame2);

    // frame0 is complete, but its nested frame is interactive, so the walk ends there and frame1
    // is never read.
    EXPECT_FALSE(IsDocComplete(doc));
    EXPECT_EQ(frame1->Calls(MemCall::readyState), 0);

    nested->SetReadyState(u"complete");
    // Counting starts again, so the 1 + 2 below covers only this second walk.
    doc->ResetCalls();
    EXPECT_FALSE(IsDocComplete(doc));
    EXPECT_EQ(frame1->Calls(MemCall::readyState), 1);
    EXPECT_EQ(frame1->Calls(MemCall::frames), 0);
    EXPECT_EQ(frame2->Calls(MemCall::readyState), 0);
    // One fetch for the length, plus one each for the entries of frame0 and frame1. The walk stops
    // at frame1 before fetching frame2's entry.
    EXPECT_EQ(doc->Calls(MemCall::frames), 1 + 2);

    frame1->SetReadyState(u"complete");
    // Once every document in the tree is complete, the answer is true.
    EXPECT_TRUE(IsDocComplete(doc));
}

TEST(IsDocComplete, FailingReadyStateReachesTheCaller)
{
    auto doc = MemDocument::New();
    auto frame = MemDocument::New();
    // A failing readyState in a frame is raised as an OleSysError that carries the code and its
    // system message. It is not turned into "not complete".
    frame->FailOn(MemCall::readyState, RPC_E_DISCONNECTED);
    doc->AddFrame(frame);
    try {
        IsDocComplete(doc);
        FAIL() << "no error";
    } catch (const OleSysError& e) {
        EXPECT_EQ(e.Code(), RPC_E_DISCONNECTED);
        EXPECT_STREQ(e.what(), "The object invoked has disconnected from its clients");
    }
}

// ---- Each step of the route to a frame's document, for every operation

struct RouteCase {
    const char* name;
    // Adds a frame entry (or a fault) to the page, ahead of the target's frame.
    std::function<void(MemDocument& page)> add;
    // The error every operation ends with; empty: the entry is passed over.
    std::string error;
};

// The first five kinds of entry lead to no document and are passed over. Every kind after them
// stops the walk with an error. As with FindElementById's answers, an empty variant or a null
// object is skipped, but a Null variant fails.
const RouteCase kRouteCases[] = {
    {"EmptyEntry", [](MemDocument& p) { p.AddFrameEntry(Variant()); }, ""},
    {"EntryWithoutObject", [](MemDocument& p) { p.AddFrameEntry(Variant::FromObject(nullptr)); }, ""},
    {"ObjectThatIsNoWindow", [](MemDocument& p) { p.AddFrameEntry(Variant::FromObject(MemObject::New())); }, ""},
    {"WindowWithoutBrowser", [](MemDocument& p) { p.AddFrame(MemDocument::New()).window->SetBrowser(nullptr); }, ""},
    {"BrowserWithoutDocument", [](MemDocument& p) { p.AddFrame(nullptr); }, ""},
    {"NonHtmlDocument", [](MemDocument& p) { p.AddFrame(MemObject::New()); }, "Interface not supported"},
    {"NullEntry", [](MemDocument& p) { p.AddFrameEntry(Variant::Null()); },
     "Could not convert variant of type (Null) into type (Dispatch)"},
    {"IntegerEntry", [](MemDocument& p) { p.AddFrameEntry(Variant::FromInt(3)); },
     "Could not convert variant of type (Integer) into type (Dispatch)"},
    {"TextEntry", [](MemDocument& p) { p.AddFrameEntry(Variant::FromString(u"frame")); },
     "Could not convert variant of type (OleStr) into type (Dispatch)"},
    {"UnknownEntry", [](MemDocument& p) { p.AddFrameEntry(Variant::FromUnknown()); },
     "Could not convert variant of type (Unknown) into type (Dispatch)"},
    {"FramesFails", [](MemDocument& p) { p.FailOn(MemCall::frames, E_FAIL); }, "Unspecified error"},
    {"FramesLengthFails", [](MemDocument& p) { p.Frames()->FailOn(MemCall::length, E_ACCESSDENIED); },
     "Access is denied"},
    {"FramesItemFails", [](MemDocument& p) { p.Frames()->FailOn(MemCall::item, static_cast<HRESULT>(0x80041234)); },
     "OLE error 80041234"},
    {"BrowserDocumentFails",
     [](MemDocument& p) { p.AddFrame(MemDocument::New()).browser->FailOn(MemCall::Document, E_FAIL, "Browser gone"); },
     "Browser gone"},
};

// Combine runs each of the 14 route cases with each of the 5 operations, giving 70 tests.
class FrameRoute : public WithElemListP<std::tuple<RouteCase, Operation>> {};

TEST_P(FrameRoute, UnreachableFramesArePassedOverAndBrokenOnesFail)
{
    const auto& [route, op] = GetParam();
    auto page = MemDocument::New();
    Target target;
    // The faulty or empty entry is added before the target's frame, so it comes first in the walk.
    route.add(*page);
    page->AddFrame(target.doc);

    if (route.error.empty()) {
        EXPECT_TRUE(op.reaches(page, target));
    } else {
        EXPECT_EQ(ErrorOf([&] { op.reaches(page, target); }), route.error);
        // After an error the target document must be untouched, which shows the walk stopped at
        // the broken entry instead of skipping past it.
        EXPECT_EQ(target.doc->Calls(MemCall::readyState) + target.doc->Calls(MemCall::all) +
                      target.doc->Calls(MemCall::Invoke),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameRoute,
                         ::testing::Combine(::testing::ValuesIn(kRouteCases), ::testing::ValuesIn(kOperations)),
                         [](const auto& info) {
                             // Test names join the two parts, e.g. "EmptyEntry_IsDocComplete".
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- How often the frames collection is fetched, for every operation

class FrameFetches : public WithElemListP<Operation> {};

TEST_P(FrameFetches, OnceForTheLengthAndOncePerEntry)
{
    auto page = MemDocument::New();
    Target target;
    page->AddFrame(MemDocument::New());
    page->AddFrame(MemDocument::New());
    page->AddFrame(target.doc);

    EXPECT_TRUE(GetParam().reaches(page, target));
    // Four fetches: one for the length and one for each of the three entries, so the collection is
    // fetched again for each item rather than kept.
    EXPECT_EQ(page->Calls(MemCall::frames), 4);
    EXPECT_EQ(page->Frames()->Calls(MemCall::length), 1);
    EXPECT_EQ(page->Frames()->Calls(MemCall::item), 3);
}

TEST_P(FrameFetches, FramesNestToAnyDepth)
{
    auto page = MemDocument::New();
    Target target;
    auto inner = target.doc;
    // Six wrapping documents put the target seven frame levels below the page.
    for (int level = 0; level < 6; ++level) {
        auto outer = MemDocument::New();
        outer->AddFrame(inner);
        inner = outer;
    }
    page->AddFrame(inner);
    EXPECT_TRUE(GetParam().reaches(page, target));
}

INSTANTIATE_TEST_SUITE_P(Operations, FrameFetches, ::testing::ValuesIn(kOperations), NameOf<Operation>);

// ---- The finders stop at the first hit, in pre-order

class FirstHit : public ::testing::TestWithParam<NamedFinder> {};

TEST_P(FirstHit, TheDocumentsOwnElementWinsAndItsFramesAreNeverFetched)
{
    Target page;
    Target inFrame;
    page.doc->AddFrame(inFrame.doc);

    EXPECT_EQ(GetParam().find(page.doc), page.link);
    // The page's own link is found first, so its frames collection is never fetched.
    EXPECT_EQ(page.doc->Calls(MemCall::frames), 0);
}

TEST_P(FirstHit, NestedFrameBeforeTheNextSiblingAndNothingAfterTheHit)
{
    // page -> frame 0 -> frame 0.0 (target), frame 1 (another), frame 2.
    auto page = MemDocument::New();
    auto frame0 = MemDocument::New();
    Target nested;
    Target frame1;
    auto frame2 = MemDocument::New();
    frame0->AddFrame(nested.doc);
    page->AddFrame(frame0);
    page->AddFrame(frame1.doc);
    page->AddFrame(frame2);

    // Pre-order: the nested frame's link is found before frame1's, and frame1 is never queried.
    EXPECT_EQ(GetParam().find(page), nested.link);
    EXPECT_EQ(frame1.doc->Calls(MemCall::Invoke) + frame1.doc->Calls(MemCall::all), 0);
    // The page fetches its frames only for the length and entry 0. frame0's own fetches are
    // counted on frame0, not on the page.
    EXPECT_EQ(page->Calls(MemCall::frames), 1 + 1);
}

TEST_P(FirstHit, NothingAnywhereGivesNone)
{
    auto page = MemDocument::New();
    page->AddLink(u"other")->Id(u"other");
    page->AddFrame(MemDocument::New());
    // The only link has a different id and text, so every finder reports none, even after
    // searching the empty frame.
    EXPECT_EQ(GetParam().find(page), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Finders, FirstHit, ::testing::ValuesIn(kFinders), NameOf<NamedFinder>);
