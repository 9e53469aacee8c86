/*
 * Tests the picture commands of CommandDriver. Lines are submitted as text, the run loop is
 * advanced until the driver is idle, and the replies are read back from a string stream, one line
 * per command. pick hands an image file to the image picker currently presented. wheel and drag
 * scale and move the picture on the crop screen.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/shell/CommandDriver.h"
#include "platform/ui/ImageCropViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "tests/platform/shell/ShellTestSupport.h"
#include "tests/support/InterlacedPng.h"

using namespace platform;

namespace {

// Keeps each original image the picker reports. std::any_cast throws if the entry holds another
// type and at throws if the key is missing, so a malformed report fails the test.
class RecordingPickerDelegate : public ImagePickerControllerDelegate {
public:
    std::vector<std::shared_ptr<Image>> picked;
    void didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo& info) override {
        picked.push_back(std::any_cast<std::shared_ptr<Image>>(info.at(kImagePickerControllerOriginalImage)));
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override {}
};

class PictureCommandsTest : public shell_test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The driver writes its replies into out, which run reads and then empties.
        driver = CommandDriver::create(out);
    }
    std::vector<std::string> run(const std::vector<std::string>& lines) {
        for (const auto& line : lines) driver->submit(line);
        // Waits at most 600 steps of 1/60, ten units of run-loop time in all, and stops then even
        // if the driver is still busy.
        for (int i = 0; i < 600 && !driver->isIdle(); ++i) advance(1.0 / 60.0);
        std::vector<std::string> answers;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) answers.push_back(line);
        // Emptying out makes each call return only the replies to its own lines.
        out.str("");
        return answers;
    }
    std::ostringstream out;
    std::shared_ptr<CommandDriver> driver;
};

TEST_F(PictureCommandsTest, PickGoesToTheShownPickerOnly) {
    const std::string png = home() + "/p.png";
    auto bytes = Image::filled(40, 30, Color::redColor())->pngRepresentation();
    writeFile(png, std::string(bytes.begin(), bytes.end()));
    writeFile(home() + "/text.png", "plain text");

    // Before any picker is presented, pick answers with an error.
    EXPECT_EQ(run({"pick " + png}), std::vector<std::string>{"error: no image picker shown"});
    auto delegate = std::make_shared<RecordingPickerDelegate>();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(delegate);
    root->presentViewController(picker, false);
    // Of the four picks, three fail: a file that is not a PNG, a missing file and no path at all.
    // Only the fourth, the 40 by 30 picture, reaches the delegate.
    auto answers = run({"pick " + home() + "/text.png", "pick " + home() + "/none.png", "pick", "pick " + png});
    ASSERT_EQ(answers.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[i].rfind("error: ", 0), 0u) << answers[i];
    EXPECT_EQ(answers[3], "ok");
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0]->pixelWidth(), 40);

    // An interlaced PNG larger than the screen comes reduced to cover its 640 x 1136 pixels.
    const std::string interlaced = home() + "/interlaced.png";
    // Covering 640 by 1136 takes the larger ratio, 1136/1400 ≈ 0.811 against 640/800 = 0.8. The
    // height becomes 1136 and the width about 649.1, which is expected as 650.
    auto adam7 = velmora::test::interlacedPng(*Image::filled(800, 1400, Color::rgba(0, 0, 1)));
    writeFile(interlaced, std::string(adam7.begin(), adam7.end()));
    EXPECT_EQ(run({"pick " + interlaced}), std::vector<std::string>{"ok"});
    ASSERT_EQ(delegate->picked.size(), 2u);
    EXPECT_EQ(delegate->picked[1]->pixelWidth(), 650);
    EXPECT_EQ(delegate->picked[1]->pixelHeight(), 1136);
}

TEST_F(PictureCommandsTest, DragAndWheelMoveAndScaleThePictureOnTheCropScreen) {
    auto crop = std::make_shared<ImageCropViewController>(Image::filled(1000, 2000, Color::rgba(0, 0, 1)),
                                                          ImageCropMode::Custom);
    root->presentViewController(crop, false);
    advance(1);
    auto view = crop->cropView();
    const Rect start = view->imageFrame();
    // Three wheel steps at the screen centre multiply the picture's width by kWheelStep cubed.
    EXPECT_EQ(run({"wheel 160 284 3"}), std::vector<std::string>{"ok"});
    const Rect zoomed = view->imageFrame();
    EXPECT_NEAR(zoomed.width(), start.width() * std::pow(ImageCropView::kWheelStep, 3), 1e-6);
    // Dragging from (160, 284) to (180, 300) moves the picture by the same 20 and 16 points.
    EXPECT_EQ(run({"drag 160 284 180 300"}), std::vector<std::string>{"ok"});
    EXPECT_NEAR(view->imageFrame().minX(), zoomed.minX() + 20, 1e-6);
    EXPECT_NEAR(view->imageFrame().minY(), zoomed.minY() + 16, 1e-6);
    // Too few numbers for wheel or drag, or numbers that do not parse, each get an error reply.
    auto errors = run({"wheel 1 2", "drag 1 2 3", "wheel a b c"});
    for (const auto& line : errors) EXPECT_EQ(line.rfind("error: ", 0), 0u) << line;
}

}  // namespace
