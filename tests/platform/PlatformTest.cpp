/*
 * Checks the platform layer against the real process: its environment, its allocator and a
 * windowless Irrlicht device. The folder and memory overrides are process-wide, so the tests that
 * set them also clear them, then read the value back to show that the normal source answers again.
 * Environment changes are undone by scope objects instead, even when an assertion ends a test
 * early.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace altivue {
namespace {

// Sets an environment variable for one scope and restores what was there.
class ScopedEnvironment {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the string
    // literals used here do.
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            hadValue_ = true;
            // Copied into a string because the setenv or unsetenv below may invalidate the pointer
            // getenv returned.
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (hadValue_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Tells a variable that was set but empty from one that was not set at all; the destructor
    // must unset only the latter.
    bool hadValue_ = false;
    std::string old_;
};

TEST(PlatformFolders, FollowTheXdgVariablesThenTheHomeFolder) {
    ScopedEnvironment home("HOME", "/home/pilot");
    {
        // The trailing slash is there on purpose: the expected folder comes back without it.
        ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data/");
        ScopedEnvironment documents("XDG_DOCUMENTS_DIR", "/xdg/documents");
        EXPECT_EQ(getApplicationSupportFolder(), "/xdg/data");
        EXPECT_EQ(getDocumentsFolder(), "/xdg/documents");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", nullptr);
        // A relative path counts as no setting, so the lookup falls through to the home folder set
        // above.
        ScopedEnvironment documents("XDG_DOCUMENTS_DIR", "relative/is/ignored");
        EXPECT_EQ(getApplicationSupportFolder(), "/home/pilot/.local/share");
        EXPECT_EQ(getDocumentsFolder(), "/home/pilot/Documents");
    }
}

TEST(PlatformFolders, OverridesWinUntilCleared) {
    ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data");
    setApplicationSupportFolder("/tmp/chosen/");
    setDocumentsFolder("/tmp/logs");
    EXPECT_EQ(getApplicationSupportFolder(), "/tmp/chosen");
    EXPECT_EQ(getDocumentsFolder(), "/tmp/logs");
    // Clearing has to happen before the test ends, or later tests in this process would still get
    // the chosen folders.
    setApplicationSupportFolder("");
    setDocumentsFolder("");
    EXPECT_EQ(getApplicationSupportFolder(), "/xdg/data");
}

TEST(PlatformUrls, OnlyAbsoluteUrlsWithoutBlanksOrControlBytesAreOpenable) {
    const struct {
        const char* text;
        bool openable;
    } cases[] = {
        {"https://example.org/a?b=c", true},
        {"geo:49.3,8.35?q=49.3,8.35(My%20Place)", true},
        {"mailto:pilot@example.org", true},
        {"x-scheme.v1+a:rest", true},
        {"", false},
        {":nothing", false},
        {"1http://x", false},
        {"no scheme here", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--version", false},
        {"-o:x", false},
        {"relative/path", false},
        {"https://example.org/\xb0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOpenableURL(c.text), c.openable) << c.text;
    // The text has blanks and no scheme, so the launch must be refused and no external program
    // starts.
    EXPECT_FALSE(launchURL("not a url"));
}

TEST(PlatformUrls, GeoUriPutsLatitudeFirstAndNamesThePlace) {
    // The arguments are longitude then latitude, while the URI has them the other way round:
    // 8.3582, 49.3046 gives geo:49.3046,8.3582.
    EXPECT_EQ(makeGeoURI(8.3582, 49.3046), "geo:49.3046,8.3582?q=49.3046,8.3582(My%20Place)");
    EXPECT_EQ(makeGeoURI(-122.5, -33.25), "geo:-33.25,-122.5?q=-33.25,-122.5(My%20Place)");
    // The blank in the place name must be escaped as %20, since a raw one would fail this check.
    EXPECT_TRUE(isOpenableURL(makeGeoURI(8.3582, 49.3046)));
}

TEST(PlatformMemory, ProcessUsesPartOfThePhysicalMemory) {
    const std::uint64_t total = getPhysicalMemory();
    const std::uint64_t used = getProcessMemory();
    ASSERT_GT(total, 0u);
    ASSERT_GT(used, 0u);
    EXPECT_LT(used, total);
    const float fraction = getMemoryUsedFraction();
    EXPECT_GT(fraction, 0.0f);
    EXPECT_LT(fraction, 1.0f);

    // 512 shifted left by 20 is 536870912 bytes, which is 512 MiB.
    setPhysicalMemoryOverride(512ull << 20);
    EXPECT_EQ(getPhysicalMemory(), 512ull << 20);
    setPhysicalMemoryOverride(0);
    EXPECT_EQ(getPhysicalMemory(), total);
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with a macro, Clang through __has_feature. That query sits in a
// nested #if because a preprocessor without __has_feature could not parse the call.
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// 96 MiB of small blocks freed at the heap's top stay in the heap for the next frame; by default the C
// library hands back whatever exceeds at most 64 MiB. Sanitizer allocators take no such settings.
TEST(PlatformMemory, FreedHeapMemoryStaysForReuse) {
    if (kThreadSanitizer)
        GTEST_SKIP() << "ThreadSanitizer's allocator replaces the C library's, whose statistics this reads";
    if (!keepFreedHeapMemory()) GTEST_SKIP() << "the allocator takes no heap settings";
    // 1536 blocks of 65536 bytes make 96 MiB. Each is below glibc's default mmap threshold of 128
    // KiB, so it comes from the heap and not from a mapping of its own.
    constexpr std::size_t kBlock = 64 << 10, kBlocks = 96 * 16;
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, kBlock);
    }
    const std::size_t grown = mallinfo2().arena;
    // Freed last to first, so the free space starts near the heap's top, where glibc trims.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    const struct mallinfo2 after = mallinfo2();
    // Shows that the blocks really came from the heap; had they been mapped separately, the arena
    // checks would say nothing about trimming.
    EXPECT_GE(grown, kBlock * kBlocks);
    // Leaves 1 MiB of slack for small changes in the heap's size.
    EXPECT_GE(after.arena, grown - (1u << 20));
    EXPECT_GE(after.fordblks, kBlock * kBlocks);
}

TEST(PlatformActive, NullDriverIsAlwaysActiveThoughItsWindowIsNot) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->isWindowActive());
    EXPECT_TRUE(isApplicationActive(device));
    // createDeviceEx hands over one reference, which the caller must drop.
    device->drop();
}

}  // namespace
}  // namespace altivue
