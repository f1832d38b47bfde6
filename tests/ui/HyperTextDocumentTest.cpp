// Pages, histories, base paths and the targets a document refuses to open.

#include "tests/ui/HyperTextTestSupport.h"

using namespace altivue;
using namespace altivue::test;

namespace {

// Follows one document through opening pages, moving back and forward, failing to load and
// refusing targets. page() wraps a text as a single text element, so a page written from "A.hti"
// is described as T"A.hti". The fixture writes such pages to a temporary folder and each test
// builds its own documents on it. The tests compare two things that can differ: the element tree,
// read through shown(), and the page name with its histories. The last argument of loadFile says
// whether the load takes part in the history.
std::string page(const std::string& text) {
    return "\\T\"" + text + "\"\\n";
}

class HyperTextPages : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        // Each page holds its own path as its text, so the tree tells which file was really read,
        // whatever getCurrentPage says.
        for (const char* name : {"A.hti", "B.hti", "C.hti", "D.hti", "sub/E.hti"}) folder.write(name, page(name));
    }
    std::string shown(const HyperTextDocument& document) { return describe(document.getRoot()); }

    TempFolder folder;
};

TEST_F(HyperTextPages, OpensAPageRelativeToTheBasePath) {
    HyperTextDocument document(device, "A.hti", folder.path);
    EXPECT_EQ(document.getBasePath(), folder.path + "/");
    EXPECT_EQ(document.getCurrentPage(), "A.hti");
    EXPECT_EQ(shown(document), R"(T"A.hti")");
    document.loadFile("sub/E.hti", std::nullopt, true);
    EXPECT_EQ(shown(document), R"(T"sub/E.hti")");
}

TEST_F(HyperTextPages, HistoryOfOpenBackAndForward) {
    HyperTextDocument document(device, "A.hti", folder.path);
    document.loadFile("B.hti", std::nullopt, true);
    document.loadFile("C.hti", std::nullopt, true);
    document.back();
    EXPECT_EQ(shown(document), R"(T"B.hti")");
    document.back();
    EXPECT_EQ(document.getCurrentPage(), "A.hti");
    // The histories work as stacks with the next page at the end: going back from C and then from
    // B leaves C, B, so forward opens B first.
    EXPECT_EQ(document.getForwardHistory(), (std::vector<std::string>{"C.hti", "B.hti"}));
    document.forward();
    EXPECT_EQ(shown(document), R"(T"B.hti")");
    document.back();
    // Opening a page from the middle of the history drops the way forward. Here the back history
    // is empty and the forward one is C, B; loading D puts A on the back history and clears the
    // other.
    document.loadFile("D.hti", std::nullopt, true);
    EXPECT_EQ(document.getBackHistory(), std::vector<std::string>{"A.hti"});
    EXPECT_TRUE(document.getForwardHistory().empty());
    EXPECT_EQ(document.getCurrentPage(), "D.hti");
    EXPECT_EQ(shown(document), R"(T"D.hti")");
    // Nothing more to go back to after A, nothing forward: both do nothing.
    document.back();
    document.back();
    EXPECT_EQ(document.getCurrentPage(), "A.hti");
    document.forward();
    document.forward();
    document.forward();
    EXPECT_EQ(document.getCurrentPage(), "D.hti");
}

TEST_F(HyperTextPages, TheShownPageIsNotReloaded) {
    HyperTextDocument document(device, "A.hti", folder.path);
    document.loadFile("B.hti", std::nullopt, true);
    // The file changes on disk while B is shown, so a second read would be visible as "changed".
    folder.write("B.hti", page("changed"));
    document.loadFile("B.hti", std::nullopt, true);
    EXPECT_EQ(shown(document), R"(T"B.hti")");
    EXPECT_EQ(document.getBackHistory(), std::vector<std::string>{"A.hti"});
    // Without history it is read again.
    document.loadFile("B.hti", std::nullopt, false);
    EXPECT_EQ(shown(document), R"(T"changed")");
}

TEST_F(HyperTextPages, APageThatDoesNotOpenLeavesTheDocument) {
    HyperTextDocument document(device, "A.hti", folder.path);
    document.followLink("missing.hti");
    // The base path given here is taken over although the load fails, which the next successful
    // load relies on.
    document.loadFile("missing.hti", folder.path + "/sub", true);
    EXPECT_EQ(shown(document), R"(T"A.hti")");
    EXPECT_EQ(document.getCurrentPage(), "A.hti");
    EXPECT_TRUE(document.getBackHistory().empty());
    // Only the base path and the pending link change.
    EXPECT_EQ(document.getBasePath(), folder.path + "/sub/");
    EXPECT_FALSE(document.isLinkPending());
    // The name now resolves against the new base path, so this reads sub/E.hti.
    document.loadFile("E.hti", std::nullopt, true);
    EXPECT_EQ(shown(document), R"(T"sub/E.hti")");
}

TEST_F(HyperTextPages, GoingBackToAMissingPageMovesTheHistoryOnly) {
    HyperTextDocument document(device, "A.hti", folder.path);
    document.loadFile("B.hti", std::nullopt, true);
    std::filesystem::remove(folder.path + "/A.hti");
    // The histories and the page name move even though the file cannot be read. Afterwards the
    // name says A while the tree is still that of B, so the two must not be assumed to match.
    document.back();
    EXPECT_EQ(document.getCurrentPage(), "A.hti");
    EXPECT_EQ(document.getForwardHistory(), std::vector<std::string>{"B.hti"});
    EXPECT_EQ(shown(document), R"(T"B.hti")");
}

TEST_F(HyperTextPages, RefusesTargetsOutsideTheBasePath) {
    const TempFolder outside;
    // The file really exists outside the base path, so its absolute and "../" targets are turned
    // down by the rule and not for want of a file.
    const std::string secret = outside.write("secret.hti", page("secret"));
    folder.write("sub/inner.hti", page("inner"));
    struct Case {
        std::string target;
        bool allowed;
    };
    const Case cases[] = {
        {"A.hti", true},
        {"sub/E.hti", true},
        {"..name.hti", true},  // only a whole ".." part leaves the folder
        {"a..b/E.hti", true},
        {secret, false},  // absolute
        {"../" + std::filesystem::path(outside.path).filename().string() + "/secret.hti", false},
        {"sub/../A.hti", false},
        {"sub/..", false},
        {"..", false},
        {"C:/x.hti", false},
        {"file:A.hti", false},
        {"sub\\E.hti", false},
        {"", false},
        {"sub/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HyperTextDocument::isAllowedTarget(c.target), c.allowed) << c.target;
        // Allowed targets are checked by their spelling alone, as some of them, such as
        // "..name.hti", have no file here.
        if (c.allowed) continue;
        // A fresh document for each case keeps one load from affecting the next. Both the tree and
        // the name must stay, so a refused target leaves no trace.
        HyperTextDocument document(device, "sub/inner.hti", folder.path);
        document.loadFile(c.target, std::nullopt, true);
        EXPECT_EQ(shown(document), R"(T"inner")") << c.target;
        EXPECT_EQ(document.getCurrentPage(), "sub/inner.hti") << c.target;
    }
}

TEST_F(HyperTextPages, AFolderIsNoPage) {
    // A folder opens like a file and reports an endless size.
    std::filesystem::create_directories(folder.path + "/folder");
    HyperTextDocument document(device, "A.hti", folder.path);
    document.loadFile("folder", std::nullopt, true);
    EXPECT_EQ(shown(document), R"(T"A.hti")");
    EXPECT_EQ(document.getCurrentPage(), "A.hti");
}

TEST_F(HyperTextPages, BasePathForms) {
    struct Case {
        std::optional<std::string> given;
        const char* result;
    };
    // No base path and an empty one differ: the first becomes "./", the second stays empty and
    // gets no slash. A slash is added only where the path does not end in one.
    const Case cases[] = {{std::nullopt, "./"},
                          {std::string("media/doc"), "media/doc/"},
                          {std::string("media/doc/"), "media/doc/"},
                          {std::string(""), ""}};
    for (const Case& c : cases) {
        HyperTextDocument document(device, "", 0, c.given);
        EXPECT_EQ(document.getBasePath(), c.result);
        EXPECT_EQ(document.getCurrentPage(), "");
    }
}

TEST_F(HyperTextPages, ParsingABufferKeepsPageAndHistories) {
    HyperTextDocument document(device, "A.hti", folder.path);
    document.loadFile("B.hti", std::nullopt, true);
    const std::string text = page("buffer");
    // Parsing a buffer replaces the element tree alone, so the name still says B although the text
    // shown came from memory.
    document.parse(text.data(), static_cast<irr::s32>(text.size()));
    EXPECT_EQ(shown(document), R"(T"buffer")");
    EXPECT_EQ(document.getCurrentPage(), "B.hti");
    EXPECT_EQ(document.getBackHistory(), std::vector<std::string>{"A.hti"});
}

}  // namespace
