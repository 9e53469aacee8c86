/*
 * Checks the SDL2 function table: the shared instance fills its pointers once and is returned
 * again on later calls. Loading a missing library, or one without SDL functions, fails with an
 * error naming the library, and the second case also names the first absent function.
 */
#include <string>

#include "platform/media/SdlLibrary.h"
#include "tests/support/VelmoraTest.h"

namespace {

using platform::SdlLibrary;

TEST(SdlLibraryTest, FillsTheTableOnceAndReusesIt) {
    std::string error;
    const SdlLibrary* sdl = SdlLibrary::shared(&error);
    ASSERT_NE(sdl, nullptr) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_NE(sdl->InitSubSystem, nullptr);
    EXPECT_NE(sdl->free, nullptr);
    EXPECT_NE(sdl->GetWindowWMInfo, nullptr);
    EXPECT_EQ(SdlLibrary::shared(), sdl);
    // The pointers lead into the real library: a call answers.
    EXPECT_NE(sdl->GetError(), nullptr);
}

TEST(SdlLibraryTest, AMissingLibraryIsAnErrorNamingIt) {
    std::string error;
    auto library = SdlLibrary::loadForTesting("libSDL2-missing.so.0", &error);
    EXPECT_EQ(library, nullptr);
    EXPECT_NE(error.find("cannot load SDL2 (libSDL2-missing.so.0)"), std::string::npos) << error;
}

TEST(SdlLibraryTest, ALibraryWithoutTheFunctionsNamesTheFirstMissing) {
    std::string error;
    // libm loads but has no SDL symbols, so loading stops at the first name looked up.
    auto library = SdlLibrary::loadForTesting("libm.so.6", &error);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(error, "SDL2 (libm.so.6) lacks the function SDL_AudioStreamFlush");
}

}  // namespace
