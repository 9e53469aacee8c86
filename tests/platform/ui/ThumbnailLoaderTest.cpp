#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ThumbnailLoader.h"
#include "tests/support/VelmoraTest.h"

using namespace platform;

namespace {

// Decodes that stand at a gate until the test opens it; records which files were begun, in
// order, and the most that ran at once. Files named "*.bad" are no pictures.
//
// The loader hands files out in the wanted order, under its lock, but each decode reaches the
// gate on its own thread: files handed out together may be begun in any order. Tests compare
// such a batch as a set (begunSince).
class GatedDecodes {
public:
    ThumbnailLoader::Decoder decoder(const std::shared_ptr<GatedDecodes>& self) {
        return [self](const std::string& path, Size pixels) { return self->decode(path, pixels); };
    }
    // Waits until `count` decodes stand at the gate; false when they do not come.
    bool waitForWaiting(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return atGate_ == count; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    std::vector<std::string> begun() {
        std::lock_guard lock(mutex_);
        return begun_;
    }
    // The files begun from the `first`th on, sorted.
    std::vector<std::string> begunSince(size_t first) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> batch(begun_.begin() + static_cast<std::ptrdiff_t>(std::min(first, begun_.size())),
                                       begun_.end());
        std::sort(batch.begin(), batch.end());
        return batch;
    }
    int mostAtOnce() {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

private:
    std::shared_ptr<Image> decode(const std::string& path, Size pixels) {
        std::unique_lock lock(mutex_);
        begun_.push_back(path);
        ++running_;
        ++atGate_;
        mostAtOnce_ = std::max(mostAtOnce_, running_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --atGate_;
        --running_;
        if (path.ends_with(".bad")) return nullptr;
        return Image::filled(static_cast<int>(pixels.width), static_cast<int>(pixels.height), Color::redColor());
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int atGate_ = 0;
    int running_ = 0;
    int mostAtOnce_ = 0;
    std::vector<std::string> begun_;
};

class ThumbnailLoaderTest : public velmora::test::VelmoraTest {
protected:
    void SetUp() override {
        VelmoraTest::SetUp();
        useManualClock();
    }
    void TearDown() override {
        // Nothing may stay blocked on the shared queues.
        gate->open();
        busy->open();
        ThumbnailLoader::decodeQueue().waitUntilIdle();
        DispatchQueue::global().waitUntilIdle();
        advance(0);
        VelmoraTest::TearDown();
    }
    std::shared_ptr<ThumbnailLoader> makeLoader(size_t capacity = 16) {
        return ThumbnailLoader::create(
            Size{8, 8}, capacity, [this](const std::string& path) { heard.push_back(path); }, gate->decoder(gate));
    }
    // Lets every decode through and waits until their results have been handed over.
    void finishDecodes() {
        gate->open();
        ThumbnailLoader::decodeQueue().waitUntilIdle();
        advance(0);
    }

    std::shared_ptr<GatedDecodes> gate = std::make_shared<GatedDecodes>();
    std::shared_ptr<GatedDecodes> busy = std::make_shared<GatedDecodes>();  // holds global queue threads
    std::vector<std::string> heard;
};

TEST_F(ThumbnailLoaderTest, ThreeDecodeAtOnceMostWantedFirstWhileTheGlobalQueueIsBusy) {
    // Every thread of the global queue held: the thumbnails must not need one.
    for (int i = 0; i < 4; ++i) DispatchQueue::global().async([hold = busy->decoder(busy)] { hold("busy", {1, 1}); });
    ASSERT_TRUE(busy->waitForWaiting(4));

    auto loader = makeLoader();
    loader->want({"a", "b", "c", "d", "e.bad"});
    ASSERT_TRUE(gate->waitForWaiting(3));
    EXPECT_EQ(gate->begunSince(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(loader->decodesStarted(), 3u);
    EXPECT_EQ(loader->cachedCount(), 0u) << "nothing is handed over before its decode ends";

    finishDecodes();  // with the global queue still held
    EXPECT_EQ(gate->begunSince(3), (std::vector<std::string>{"d", "e.bad"}));
    EXPECT_EQ(gate->mostAtOnce(), ThumbnailLoader::kConcurrentDecodes);
    EXPECT_EQ(loader->cachedCount(), 5u);
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c", "d", "e.bad"}));
    ASSERT_TRUE(loader->thumbnail("a"));
    EXPECT_EQ(loader->thumbnail("a")->pixelWidth(), 8);
    EXPECT_FALSE(loader->thumbnail("e.bad"));
    EXPECT_TRUE(loader->isUnreadable("e.bad"));
    EXPECT_FALSE(loader->isUnreadable("a"));
}

TEST_F(ThumbnailLoaderTest, WantReplacesTheFilesStillWaiting) {
    auto loader = makeLoader();
    loader->want({"a", "b", "c", "d", "e"});
    ASSERT_TRUE(gate->waitForWaiting(3));
    EXPECT_EQ(gate->begunSince(0), (std::vector<std::string>{"a", "b", "c"}));
    // d and e are no longer wanted; a, being decoded, is not begun again; f comes after it.
    loader->want({"a", "f"});
    finishDecodes();
    EXPECT_EQ(gate->begunSince(3), (std::vector<std::string>{"f"}));
    EXPECT_EQ(loader->decodesStarted(), 4u);
    EXPECT_FALSE(loader->thumbnail("d"));
    EXPECT_FALSE(loader->isUnreadable("d")) << "never tried";
    EXPECT_TRUE(loader->thumbnail("f"));

    // Cached files wanted again are not decoded again.
    loader->want({"a", "f", "g"});
    finishDecodes();
    EXPECT_EQ(gate->begun().back(), "g");
    EXPECT_EQ(loader->decodesStarted(), 5u);
}

TEST_F(ThumbnailLoaderTest, TheLeastRecentlyUsedThumbnailGoesFirst) {
    gate->open();
    auto loader = makeLoader(3);
    auto load = [&](const std::vector<std::string>& paths) {
        loader->want(paths);
        ThumbnailLoader::decodeQueue().waitUntilIdle();
        advance(0);
    };
    load({"a", "b", "c"});
    ASSERT_EQ(loader->cachedCount(), 3u);
    // Shown, in this order: b is now the least recently used.
    for (const char* path : {"b", "c", "a"}) ASSERT_TRUE(loader->thumbnail(path)) << path;
    load({"d"});
    EXPECT_EQ(loader->cachedCount(), 3u);
    EXPECT_FALSE(loader->thumbnail("b"));
    // Wanted again counts as used: c outlasts a, though a was shown after it.
    load({"c", "e"});
    EXPECT_EQ(loader->cachedCount(), 3u);
    EXPECT_FALSE(loader->thumbnail("a"));
    for (const char* path : {"c", "d", "e"}) EXPECT_TRUE(loader->thumbnail(path)) << path;
    EXPECT_EQ(loader->decodesStarted(), 5u);
}

// What the picker's closing does to its loader: the decodes under way end, nothing else is
// begun, and no one hears of a result.
TEST_F(ThumbnailLoaderTest, ALoaderLetGoWhileDecodingBeginsNothingMoreAndHearsNothing) {
    auto loader = makeLoader();
    loader->want({"a", "b", "c", "d", "e"});
    ASSERT_TRUE(gate->waitForWaiting(3));
    std::weak_ptr<ThumbnailLoader> gone = loader;
    loader.reset();
    EXPECT_TRUE(gone.expired());
    finishDecodes();
    EXPECT_EQ(gate->begunSince(0), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(heard.empty());
}

}  // namespace
