// Elements found by their attribute text, directly and through element specs.

#include <functional>
#include <map>

#include "PageTestSupport.h"

// ---- The attribute text and the two match tests

struct AttrCase {
    // The name of the generated test.
    const char* name;
    // The value of the element's "data" attribute; Null leaves it unset.
    Variant attribute;
    // The searched value, passed unchanged to both finders.
    std::string value;
    // The expected outcome of FindElemByAttrEquals; contains is that of FindElemByAttrContains.
    bool equals;
    bool contains;
};

class AttributeMatch : public ::testing::TestWithParam<AttrCase> {};

// The element's text is lowered before comparing while the searched value is not, so a value with
// capitals never matches. Equals needs the whole text and contains only a part, blanks included. A
// missing attribute reads as empty text, which equals an empty value, but contains with an empty
// value finds nothing. Numbers and booleans compare as their text, 3.0 as "3". Lowering works byte
// by byte: it reaches the second byte of a two-byte character but leaves full-width letters as
// they are.
TEST_P(AttributeMatch, LowerCasesTheTextAndComparesBytes)
{
    const auto& c = GetParam();
    auto page = MemDocument::New();
    auto link = page->AddElement(u"a");
    // A null case leaves the attribute unset, so the finders read a missing attribute.
    if (!c.attribute.IsNull())
        link->Attr(u"data", c.attribute);

    std::shared_ptr<IHTMLElement> elem;
    // The same elem is reused; each finder sets it anew, null on no match, so the second check
    // never sees the first result.
    FindElemByAttrEquals(page, "a", "data", c.value, elem);
    EXPECT_EQ(elem != nullptr, c.equals) << "equals";
    FindElemByAttrContains(page, "a", "data", c.value, elem);
    EXPECT_EQ(elem != nullptr, c.contains) << "contains";
}

// "课" is BF CE and "程" B3 CC; "丄" is 81 41, whose second byte is "A".
INSTANTIATE_TEST_SUITE_P(
    Texts, AttributeMatch,
    ::testing::Values(
        AttrCase{"SameText", Variant::FromString(u"课程学习区"), A("课程学习区"), true, true},
        AttrCase{"BlankBefore", Variant::FromString(u" 课程学习区"), A("课程学习区"), false, true},
        AttrCase{"BlankAfter", Variant::FromString(u"课程学习区 "), A("课程学习区"), false, true},
        AttrCase{"CapitalsInText", Variant::FromString(u"Course A"), "course a", true, true},
        AttrCase{"CapitalsInValue", Variant::FromString(u"Course A"), "Course A", false, false},
        AttrCase{"FullWidthCapitalsStay", Variant::FromString(u"Ａ"), A("ａ"), false, false},
        AttrCase{"MissingAndEmptyValue", Variant::Null(), "", true, false},
        AttrCase{"EmptyKindAndEmptyValue", Variant(), "", true, false},
        AttrCase{"EmptyTextAndValue", Variant::FromString(u""), "x", false, false},
        AttrCase{"TextAndEmptyValue", Variant::FromString(u"abc"), "", false, false},
        AttrCase{"Integer", Variant::FromInt(42), "42", true, true},
        AttrCase{"IntegerPart", Variant::FromInt(42), "4", false, true},
        AttrCase{"NegativeInteger", Variant::FromInt(-7), "-7", true, true},
        AttrCase{"Boolean", Variant::FromBool(true), "true", true, true},
        AttrCase{"Double", Variant::FromDouble(2.5), "2.5", true, true},
        AttrCase{"WholeDouble", Variant::FromDouble(3.0), "3", true, true},
        AttrCase{"BytesAcrossTwoCharacters", Variant::FromString(u"课程"), "\xCE\xB3", false, true},
        AttrCase{"SecondByteLowered", Variant::FromString(u"丄"), "\x81\x61", true, true},
        AttrCase{"SecondByteNeverCapital", Variant::FromString(u"丄"), "\x81\x41", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An attribute holding an object has no text, so the variant conversion error comes out of the
// finder.
TEST(FindElemByAttr, AnObjectValueCannotBeText)
{
    auto page = MemDocument::New();
    page->AddElement(u"a")->Attr(u"data", Variant::FromObject(MemObject::New()));
    std::shared_ptr<IHTMLElement> elem;
    EXPECT_EQ(ErrorOf([&] { FindElemByAttrEquals(page, "a", "data", "x", elem); }),
              "Could not convert variant of type (Dispatch) into type (String)");
}

TEST(FindElemByAttr, FirstMatchOfTheTagInCollectionOrderAndNoFurther)
{
    auto page = MemDocument::New();
    // The span has the text but not the tag, so it is never a result.
    page->AddElement(u"span")->Text(u"go");
    auto first = page->AddLink(u"Go on");
    auto second = page->AddLink(u"go");
    page->AddFrame(MemDocument::New());

    std::shared_ptr<IHTMLElement> elem;
    // Contains lowers "Go on" and finds it first, and the search stops there, so the later link is
    // never read.
    FindElemByAttrContains(page, "a", "innertext", "go", elem);
    EXPECT_EQ(elem, first);
    EXPECT_EQ(second->Calls(MemCall::getAttribute), 0);
    // Equals needs the whole text and passes over "Go on"; the attribute name also works in lower
    // case.
    FindElemByAttrEquals(page, "a", "innertext", "go", elem);
    EXPECT_EQ(elem, second);
    // These finders search the page only, never its frames.
    EXPECT_EQ(page->Calls(MemCall::frames), 0);
}

TEST(FindElemByAttr, ALoadingDocumentIsSearchedAsItIs)
{
    auto page = MemDocument::New(u"loading");
    auto link = page->AddLink(u"学习任务单");
    std::shared_ptr<IHTMLElement> elem;
    FindElemByAttrEquals(page, "a", "innerText", A("学习任务单"), elem);
    EXPECT_EQ(elem, link);
    // Unlike the table collection, the finder does not read the ready state, so a loading document
    // is searched as it is.
    EXPECT_EQ(page->Calls(MemCall::readyState), 0);
}

// ---- Failures: the out element is none afterwards

struct BrokenSearch {
    const char* name;
    std::function<void(MemDocument& doc)> breakIt;
    std::string error;
};

class BrokenFinder : public ::testing::TestWithParam<BrokenSearch> {};

TEST_P(BrokenFinder, FailsWithNoElement)
{
    auto page = MemDocument::New();
    // The fault is set before link x is added, so in the GetAttribute case the failing link comes
    // first and is reached before x.
    GetParam().breakIt(*page);
    page->AddLink(u"x");
    // A non-null start shows that a failure clears the out element.
    std::shared_ptr<IHTMLElement> elem = std::make_shared<MemElement>(u"a");
    EXPECT_EQ(ErrorOf([&] { FindElemBySpec(page, "a|innerText|x", elem); }), GetParam().error);
    EXPECT_EQ(elem, nullptr);
    elem = std::make_shared<MemElement>(u"a");
    EXPECT_EQ(ErrorOf([&] { FindElemByAttrEquals(page, "a", "innertext", "x", elem); }), GetParam().error);
    EXPECT_EQ(elem, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenFinder,
    ::testing::Values(
        BrokenSearch{"All", [](MemDocument& d) { d.FailOn(MemCall::all, E_FAIL); }, "Unspecified error"},
        BrokenSearch{"Tags", [](MemDocument& d) { d.All()->FailOn(MemCall::tags, E_ACCESSDENIED); },
                     "Access is denied"},
        BrokenSearch{"Length", [](MemDocument& d) { d.All()->FailOn(MemCall::length, E_FAIL); }, "Unspecified error"},
        BrokenSearch{"Item", [](MemDocument& d) { d.All()->FailOn(MemCall::item, E_INVALIDARG); },
                     "The parameter is incorrect"},
        BrokenSearch{"GetAttribute",
                     [](MemDocument& d) { d.AddLink(u"y")->FailOn(MemCall::getAttribute, E_FAIL, "Member not found"); },
                     "Member not found"},
        BrokenSearch{"TagsIsNoCollection", [](MemDocument& d) { d.All()->AnswerTagsWith(MemObject::New()); },
                     "Interface not supported"},
        BrokenSearch{"EntryIsNoElement", [](MemDocument& d) { d.AddNonElement(u"a"); }, "Interface not supported"},
        // A call that answers with no object fails as a failing call does.
        BrokenSearch{"EntryIsNothing", [](MemDocument& d) { d.All()->Add(u"a", nullptr); }, "Invalid pointer"},
        BrokenSearch{"TagsIsNothing", [](MemDocument& d) { d.All()->AnswerTagsWith(nullptr); }, "Invalid pointer"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Element specs

// A page of links whose texts tell apart how a spec was read.
class ElementSpec : public ::testing::Test {
protected:
    ElementSpec()
    {
        // The links are added in the order listed, so contains finds the earliest match, and each
        // is keyed by its narrow text for the expectations.
        for (const char* text : {"课程学习区X", "课程学习区", "My Course 1", " 课程 ", "x", "x=y", "x|y", "it's",
                                 "it's|x", "'x", "'x|y'", "亅y", "亅x", "丄", "ab"})
            links[text] = page->AddLink(AnsiToWide(A(text)));
    }

    std::shared_ptr<MemDocument> page = MemDocument::New();
    std::map<std::string, std::shared_ptr<MemElement>> links;
};

struct SpecCase {
    const char* name;
    const char* spec;
    // The text of the link found; null: none.
    const char* found;
    // Whether the page was asked for elements at all.
    bool searched;
};

class ElementSpecCases : public ElementSpec, public ::testing::WithParamInterface<SpecCase> {};

// As the cases show, a spec with at least two bars is tag|attribute|value for contains, and
// otherwise tag=attribute=value for equals. Tag, attribute and value are lowered, and empty parts
// from doubled or outer separators are skipped. Parts after the third are ignored, an equals value
// ends at the next "=", and a line break ends any value. After an apostrophe, bars stop splitting
// until the next apostrophe or the end. An empty value or fewer than three parts rejects the spec
// without a search.
TEST_P(ElementSpecCases, FindsTheLinkTheSpecNames)
{
    const auto& c = GetParam();
    const std::string spec = A(c.spec);
    std::shared_ptr<IHTMLElement> elem = std::make_shared<MemElement>(u"a");

    FindElemBySpec(page, spec, elem);
    if (c.found)
        EXPECT_EQ(elem, links.at(c.found));
    else
        EXPECT_EQ(elem, nullptr);
    // searched tells a spec rejected before any search apart from one that searched and found
    // nothing.
    EXPECT_EQ(page->Calls(MemCall::all) > 0, c.searched);
    // The caller's spec string is left as it was.
    EXPECT_EQ(spec, A(c.spec));
}

// "亅" is 81 7C: its second byte is the code of "|".
INSTANTIATE_TEST_SUITE_P(
    Specs, ElementSpecCases,
    ::testing::Values(SpecCase{"Empty", "", nullptr, false},
                      SpecCase{"EqualsNeedsTheWholeText", "a=innerText=课程学习区", "课程学习区", true},
                      SpecCase{"ContainsInCapitals", "A|INNERTEXT|COURSE", "My Course 1", true},
                      SpecCase{"ContainsWithEmptyValue", "a|innerText|", nullptr, false},
                      SpecCase{"EqualsWithEmptyValue", "a=innerText=", nullptr, false},
                      SpecCase{"TwoPartsOnly", "a=innerText", nullptr, false},
                      SpecCase{"SeparatorsAtTheEndsAndDoubled", "|a||innerText|课程学习区|", "课程学习区X", true},
                      SpecCase{"FourthPartIgnored", "a|innerText|course|x", "My Course 1", true},
                      SpecCase{"EqualsValueCutAtEquals", "a=innerText=x=y", "x", true},
                      SpecCase{"ContainsValueKeepsEquals", "a|innerText|x=y", "x=y", true},
                      SpecCase{"EqualsValueKeepsOneBar", "a=innerText=x|y", "x|y", true},
                      SpecCase{"TwoBarsMakeAContainsSpecForNoTag", "a=innerText=x|y|z", nullptr, true},
                      SpecCase{"BlanksStayInTheValue", "a|innerText| 课程 ", " 课程 ", true},
                      SpecCase{"LineBreakEndsTheValue", "a|innerText|ab\r\ncd", "ab", true},
                      SpecCase{"UnclosedApostropheRunsToTheEnd", "a|innerText|it's|x", "it's|x", true},
                      SpecCase{"QuotedBarStaysInTheValue", "a|innerText|'x|y'", "'x|y'", true},
                      SpecCase{"SecondByteThatIsABarDoesNotSplit", "a|innerText|亅x", "亅x", true},
                      SpecCase{"SecondByteThatIsACapitalIsLoweredOnBothSides", "a=innerText=丄", "丄", true}),
    [](const auto& info) { return std::string(info.param.name); });

// With two bars the spec splits at the bars, so "a=innerText=x" becomes the tag. It is matched
// against the tag without case, as "Y" is against "y", and the value "z!" matches the lowered
// "Z!".
TEST_F(ElementSpec, TwoBarsSendTheTextBeforeTheFirstBarAsTheTag)
{
    std::shared_ptr<IHTMLElement> elem;
    auto odd = page->AddElement(u"a=innertext=x");
    odd->Attr(u"y", u"Z!");
    FindElemBySpec(page, "a=innerText=x|Y|z!", elem);
    EXPECT_EQ(elem, odd);
}
