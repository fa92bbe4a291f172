// The list of collected elements and the n-th table of a page.

#include <functional>

#include "PageTestSupport.h"

namespace {

// Adds count one-cell tables to doc and returns them in the order added, which is their document
// order.
std::vector<std::shared_ptr<MemTable>> AddTables(MemDocument& doc, int count)
{
    std::vector<std::shared_ptr<MemTable>> tables;
    for (int i = 0; i < count; ++i)
        tables.push_back(doc.AddTable({{u"cell"}}));
    return tables;
}

using ElementList = std::vector<std::shared_ptr<IHTMLElement>>;

// The elements ElemList holds, in order.
ElementList Listed()
{
    // Assumes ElemList exists; each entry's Elem is the collected element.
    ElementList out;
    for (const auto& entry : *ElemList)
        out.push_back(entry->Elem);
    return out;
}

} // namespace

// ---- A page with 3 tables and a frame with 4

struct IndexCase {
    // The zero-based index passed to GetTableByIndex.
    int32_t index;
    // Where the table lies: 0 the page, 1 the frame, -1 nowhere.
    int where;
    // Index into own or inFrame of the expected table; unused when where is -1.
    size_t position;
};

void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << "index " << c.index;
}

class TableByIndex : public WithElemListP<IndexCase> {
protected:
    // Members initialize in declaration order, so both documents and all their tables exist before
    // the constructor body attaches the frame to the page.
    std::shared_ptr<MemDocument> page = MemDocument::New();
    std::shared_ptr<MemDocument> frame = MemDocument::New();
    std::vector<std::shared_ptr<MemTable>> own = AddTables(*page, 3);
    std::vector<std::shared_ptr<MemTable>> inFrame = AddTables(*frame, 4);
    TableByIndex() { page->AddFrame(frame); }
};

TEST_P(TableByIndex, CountsThePagesTablesFirstThenTheFrames)
{
    const auto& c = GetParam();
    // Starting from a non-null table shows that a miss overwrites the out value with null.
    std::shared_ptr<IHTMLTable> table = std::make_shared<MemTable>();
    GetTableByIndex(page, c.index, table);

    if (c.where < 0)
        EXPECT_EQ(table, nullptr);
    else
        EXPECT_EQ(table, (c.where == 0 ? own : inFrame).at(c.position));
    // Every collected table stays listed after the call.
    EXPECT_EQ(ElemList->size(), 7u);
}

// With 3 page tables and 4 frame tables, indexes 0 to 2 are the page's, 3 to 6 the frame's (3 is
// the frame's first, 6 its last), and 7 onward find nothing.
INSTANTIATE_TEST_SUITE_P(Indexes, TableByIndex,
                         ::testing::Values(IndexCase{0, 0, 0}, IndexCase{2, 0, 2}, IndexCase{3, 1, 0},
                                           IndexCase{4, 1, 1}, IndexCase{6, 1, 3}, IndexCase{7, -1, 0},
                                           IndexCase{1000, -1, 0}));

TEST_F(WithElemList, NegativeTableIndexIsAListIndexError)
{
    auto page = MemDocument::New();
    AddTables(*page, 3);
    auto kept = std::make_shared<MemTable>();
    std::shared_ptr<IHTMLTable> table = kept;

    // The message carries the index as given, and the out table keeps its earlier value.
    EXPECT_EQ(ErrorOf([&] { GetTableByIndex(page, -1, table); }), "List index out of bounds (-1)");
    EXPECT_EQ(table, kept);
    // A negative index fails even for a loading document that would contribute nothing.
    EXPECT_EQ(ErrorOf([&] { GetTableByIndex(MemDocument::New(u"loading"), -7, table); }),
              "List index out of bounds (-7)");
}

// ---- Which documents contribute

TEST_F(WithElemList, OnlyExactlyCompleteDocumentsContribute)
{
    // None of these states counts, not even complete spelt with capitals, so the state comparison
    // is case-sensitive.
    for (const char16_t* state : {u"Complete", u"COMPLETE", u"interactive", u"loading"}) {
        auto page = MemDocument::New(state);
        AddTables(*page, 2);
        page->AddFrame(MemDocument::New());
        // A stale entry is added before each call to show that the call empties the list even when
        // nothing is collected.
        AddElem(std::make_shared<MemElement>(u"table"), "stale");

        std::shared_ptr<IHTMLTable> table = std::make_shared<MemTable>();
        GetTableByIndex(page, 0, table);
        EXPECT_EQ(table, nullptr);
        EXPECT_TRUE(ElemList->empty());
        // A document that does not count is asked neither for its elements nor for its frames.
        EXPECT_EQ(page->Calls(MemCall::all) + page->Calls(MemCall::frames), 0);
    }
}

TEST_F(WithElemList, AnIncompleteFrameHidesItsWholeSubtreeButNotItsSiblings)
{
    // page (T0) -> frame 0 loading (T1) -> frame 0.0 complete (T2); frame 1 (T3).
    auto page = MemDocument::New();
    auto loading = MemDocument::New(u"loading");
    auto below = MemDocument::New();
    auto sibling = MemDocument::New();
    auto t0 = page->AddTable({});
    loading->AddTable({});
    below->AddTable({});
    auto t3 = sibling->AddTable({});
    loading->AddFrame(below);
    page->AddFrame(loading);
    page->AddFrame(sibling);

    // The loading frame adds no tables and its complete child is never reached, while the sibling
    // after it still contributes.
    CollectElemsByTag(page, "table", true);
    EXPECT_EQ(Listed(), (ElementList{t0, t3}));
    // The state check happens before the frames of a document are looked up.
    EXPECT_EQ(loading->Calls(MemCall::frames), 0);
}

TEST_F(WithElemList, CollectsInDocumentOrderDepthFirstAndAppendsWithoutClearing)
{
    // page (T0, T1) -> frame 0 (T2) -> frame 0.0 (T3) -> frame 0.0.0 (T4); frame 1 (T5).
    auto page = MemDocument::New();
    auto f0 = MemDocument::New();
    auto f00 = MemDocument::New();
    auto f000 = MemDocument::New();
    auto f1 = MemDocument::New();
    auto t0 = page->AddTable({{u"a", u"b"}});
    page->AddLink(u"not a table");
    auto t1 = page->AddTable({});
    auto t2 = f0->AddTable({});
    auto t3 = f00->AddTable({});
    auto t4 = f000->AddTable({});
    auto t5 = f1->AddTable({});
    f00->AddFrame(f000);
    f0->AddFrame(f00);
    page->AddFrame(f0);
    page->AddFrame(f1);

    // An entry added by hand before the call stays at the front, because with false the collection
    // appends.
    auto earlier = std::make_shared<MemElement>(u"p");
    AddElem(earlier, "kept");
    CollectElemsByTag(page, "table", false);
    // The order is depth first: the page's own tables, then frame 0 with everything below it, then
    // frame 1; the link is skipped.
    EXPECT_EQ(Listed(), (ElementList{earlier, t0, t1, t2, t3, t4, t5}));
    EXPECT_EQ(ElemList->front()->Name, "kept");
    // Collected entries carry an empty name, unlike the entry added by hand.
    EXPECT_EQ(ElemList->back()->Name, "");
}

TEST_F(WithElemList, APageWithoutTheTagListsItsFramesElementsAlone)
{
    auto page = MemDocument::New();
    page->AddLink(u"x");
    auto frame = MemDocument::New();
    auto tables = AddTables(*frame, 2);
    page->AddFrame(frame);

    std::shared_ptr<IHTMLTable> table;
    // The page has no tables, so index 1 is the frame's second table.
    GetTableByIndex(page, 1, table);
    EXPECT_EQ(table, tables[1]);
    EXPECT_EQ(Listed(), (ElementList{tables[0], tables[1]}));
}

// ---- Failures while collecting

struct BrokenCollection {
    const char* name;
    std::function<void(MemDocument& frame)> breakIt;
    std::string error;
};

class BrokenFrameCollection : public WithElemListP<BrokenCollection> {};

TEST_P(BrokenFrameCollection, FailsButKeepsWhatWasListedBefore)
{
    auto page = MemDocument::New();
    auto own = AddTables(*page, 2);
    auto frame = MemDocument::New();
    // The frame is broken before its tables are added, so the fault comes while collecting the
    // frame, after the page's own tables are listed.
    GetParam().breakIt(*frame);
    AddTables(*frame, 2);
    page->AddFrame(frame);
    auto kept = std::make_shared<MemTable>();
    std::shared_ptr<IHTMLTable> table = kept;

    // The message is the system text of the failing call's error code, and the out table keeps its
    // value.
    EXPECT_EQ(ErrorOf([&] { GetTableByIndex(page, 0, table); }), GetParam().error);
    EXPECT_EQ(table, kept);
    // The entries listed before the fault stay; nothing from the broken frame is added.
    EXPECT_EQ(Listed(), (ElementList{own[0], own[1]}));
}

// Each case is named for the call that fails, or for a wrong answer: an object that is no
// collection, no object at all, or an entry that is no element.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenFrameCollection,
    ::testing::Values(
        BrokenCollection{"ReadyState", [](MemDocument& d) { d.FailOn(MemCall::readyState, E_FAIL); },
                         "Unspecified error"},
        BrokenCollection{"All", [](MemDocument& d) { d.FailOn(MemCall::all, E_OUTOFMEMORY); },
                         "Not enough storage is available to complete this operation"},
        BrokenCollection{"Tags", [](MemDocument& d) { d.All()->FailOn(MemCall::tags, E_FAIL); }, "Unspecified error"},
        BrokenCollection{"Length", [](MemDocument& d) { d.All()->FailOn(MemCall::length, E_ACCESSDENIED); },
                         "Access is denied"},
        BrokenCollection{"Item", [](MemDocument& d) { d.All()->FailOn(MemCall::item, E_INVALIDARG); },
                         "The parameter is incorrect"},
        BrokenCollection{"TagsIsNoCollection", [](MemDocument& d) { d.All()->AnswerTagsWith(MemObject::New()); },
                         "Interface not supported"},
        BrokenCollection{"TagsIsNothing", [](MemDocument& d) { d.All()->AnswerTagsWith(nullptr); },
                         "Invalid pointer"},
        BrokenCollection{"EntryIsNoElement", [](MemDocument& d) { d.AddNonElement(u"table"); },
                         "Interface not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WithElemList, AListedTableElementThatIsNoTableFailsTheCast)
{
    auto page = MemDocument::New();
    // The element is listed although its tag is in capitals and it is no table, so the tag match
    // ignores case and only the later cast fails.
    page->AddElement(u"TABLE");
    std::shared_ptr<IHTMLTable> table;
    EXPECT_EQ(ErrorOf([&] { GetTableByIndex(page, 0, table); }), "Interface not supported");
    // The failed cast leaves the collected entry in the list.
    EXPECT_EQ(ElemList->size(), 1u);
}

// ---- The list itself

TEST_F(WithElemList, ClearReleasesEveryEntryAndItsElement)
{
    // Clearing an already empty list is allowed.
    ClearElemList();
    EXPECT_TRUE(ElemList->empty());

    auto element = std::make_shared<MemElement>(u"td");
    std::weak_ptr<MemElement> watch = element;
    AddElem(element, "first");
    // An entry may hold no element at all.
    AddElem(nullptr, "second");
    element.reset();
    ASSERT_EQ(ElemList->size(), 2u);
    EXPECT_EQ((*ElemList)[0]->Name, "first");
    EXPECT_EQ((*ElemList)[1]->Elem, nullptr);
    // The list shares ownership, so the element outlives the test's own reference while it is
    // listed.
    EXPECT_FALSE(watch.expired());

    ClearElemList();
    EXPECT_TRUE(ElemList->empty());
    EXPECT_TRUE(watch.expired());
}

// A plain test outside the fixture, so it sets up and drops the global ElemList itself.
TEST(ElemListLifetime, WorksBeforeTheListIsMadeAndWithoutADocument)
{
    ElemList.reset();
    // Clearing a list that does not exist creates none.
    ClearElemList();
    EXPECT_EQ(ElemList, nullptr);

    std::shared_ptr<IHTMLTable> table = std::make_shared<MemTable>();
    // A null document yields no table, yet it creates an empty list.
    GetTableByIndex(nullptr, 0, table);
    EXPECT_EQ(table, nullptr);
    ASSERT_NE(ElemList, nullptr);
    EXPECT_TRUE(ElemList->empty());

    AddElem(std::make_shared<MemElement>(u"a"), "x");
    // A null document adds nothing and removes nothing.
    CollectElemsByTag(nullptr, "a", false);
    EXPECT_EQ(ElemList->size(), 1u);
    ElemList.reset();

    auto page = MemDocument::New();
    auto tables = AddTables(*page, 1);
    // Once the list has been dropped, a real lookup creates it again and finds the table.
    GetTableByIndex(page, 0, table);
    EXPECT_EQ(table, tables[0]);
    ElemList.reset();
}
