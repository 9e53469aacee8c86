#pragma once

#include <any>
#include <map>
#include <string>

namespace platform {

class ImagePickerController;

// What a pick hands over: the picture under kImagePickerControllerOriginalImage
// (std::shared_ptr<Image>), its file under kImagePickerControllerReferenceURL (text).
using ImagePickerMediaInfo = std::map<std::string, std::any>;
inline constexpr const char* kImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* kImagePickerControllerReferenceURL = "UIImagePickerControllerReferenceURL";

// Hears what the player did in an image picker; the delegate dismisses the picker.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerMediaInfo& info) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

}  // namespace platform
