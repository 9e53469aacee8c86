/*
 * Builds the theme name list once, on first call, and returns it thereafter.
 */
#include "common/ThemeNames.h"

const std::vector<std::string>& themeNames() {
    static const std::vector<std::string> names = {
        "默认",   "赤焰宗", "玄水阁", "金鼎门", "黄沙帮", "碧霄派", "霓裳宫",
        "紫电观", "幽冥殿", "烈阳堂", "青木寨", "铁山门", "墨影楼",
    };
    return names;
}
