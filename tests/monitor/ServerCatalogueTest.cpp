/*
 * Tests ServerCatalogue parsing. A line with exactly ten tab-separated fields becomes a shared
 * server record. Records stay in file order in serverListArray. Section names appear once, in
 * first-seen order, in sectionList. sectionData maps each section to the records of its last
 * adjacent run. Table-driven cases run texts through parse and compare names using the serverNames
 * and sectionMap helpers. Other tests cover port conversion, tab placement at every offset, record
 * sharing between lists and copies, and texts that must give no catalogue. The fixture writes
 * serverlist.ini into the test documents directory so parseListFile can be checked at and past
 * kMaxFileBytes, on unusable files and on the shipped resource.
 */
#include "monitor/ServerCatalogue.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/VelmoraTest.h"

namespace {

using Names = std::vector<std::string>;

// A used line: section, server name, then the other eight fields.
std::string line(const std::string& section, const std::string& name, const std::string& port = "7001") {
    // Ten fields with no line ending, so callers add the newline themselves. The port is the fifth
    // field, which lets PortIsTheLeadingInteger vary it while every other field stays parseable.
    return section + "\t" + name + "\t1001\t127.0.0.1\t" + port + "\t电信一线\t火爆\t1\t2026-03-01\t正常";
}

// Dereferences each record's serverName, so every record passed in must have one. Order follows
// the list and duplicates are kept.
Names serverNames(const ServerCatalogue::ServerList& list) {
    Names out;
    for (const auto& s : list) out.push_back(*s->serverName());
    return out;
}

// Converts sectionData to name lists in a std::map, so comparing against the expected runs ignores
// the container's own iteration order.
std::map<std::string, Names> sectionMap(const ServerCatalogue& c) {
    std::map<std::string, Names> out;
    for (const auto& [section, list] : c.sectionData) out[section] = serverNames(list);
    return out;
}

TEST(ServerCatalogueParse, LinesSectionsAndRuns) {
    struct Case {
        const char* what;
        std::string text;
        Names servers;
        Names sections;
        std::map<std::string, Names> runs;
    };
    // Each case gives the input, then the expected serverListArray names, sectionList and
    // per-section runs. Example: lines A,A,B,A give all four servers and sections A then B once
    // each, but A maps only to a3 because the later run replaces the earlier one.
    const Case cases[] = {
        {"empty text", "", {}, {}, {}},
        {"one line", line("A", "a1"), {"a1"}, {"A"}, {{"A", {"a1"}}}},
        {"carriage returns stay in the last field",
         line("A", "a1") + "\r\n" + line("A", "a2") + "\r\n",
         {"a1", "a2"},
         {"A"},
         {{"A", {"a1", "a2"}}}},
        {"final line feed", line("A", "a1") + "\n", {"a1"}, {"A"}, {{"A", {"a1"}}}},
        {"eleven and nine fields are skipped",
         line("A", "a1") + "\textra\n" + "A\ta2\t1\t127.0.0.1\t1\td\td\t1\t2\n" + line("A", "a3"),
         {"a3"},
         {"A"},
         {{"A", {"a3"}}}},
        {"blank and short lines are skipped", "\n\nA\tb\n" + line("A", "a1") + "\n\n", {"a1"}, {"A"}, {{"A", {"a1"}}}},
        {"section back after another: its last run wins",
         line("A", "a1") + "\n" + line("A", "a2") + "\n" + line("B", "b1") + "\n" + line("A", "a3"),
         {"a1", "a2", "b1", "a3"},
         {"A", "B"},
         {{"A", {"a3"}}, {"B", {"b1"}}}},
        {"last line alone in its section",
         line("A", "a1") + "\n" + line("A", "a2") + "\n" + line("B", "b1"),
         {"a1", "a2", "b1"},
         {"A", "B"},
         {{"A", {"a1", "a2"}}, {"B", {"b1"}}}},
        {"same server name twice",
         line("A", "same") + "\n" + line("A", "same"),
         {"same", "same"},
         {"A"},
         {{"A", {"same", "same"}}}},
        {"empty fields", line("", "") + "\n" + line("", "x"), {"", "x"}, {""}, {{"", {"", "x"}}}},
        {"Error with a capital letter is fine", line("A", "Error 服"), {"Error 服"}, {"A"}, {{"A", {"Error 服"}}}},
    };
    // SCOPED_TRACE labels any failure with the case description. ASSERT stops at the first text
    // that gives no catalogue, because the checks after it would dereference an empty optional.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = ServerCatalogue::parse(c.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(serverNames(parsed->serverListArray), c.servers);
        EXPECT_EQ(parsed->sectionList, c.sections);
        EXPECT_EQ(sectionMap(*parsed), c.runs);
    }
}

TEST(ServerCatalogueParse, FieldsGoToTheirProperties) {
    auto parsed =
        ServerCatalogue::parse("玄武区\t雁门关\t1301\t127.0.0.16\t6310\t电信二线\t推荐\t1\t2026-06-01\t正常\r\n");
    ASSERT_TRUE(parsed && parsed->serverListArray.size() == 1);
    const ServerObject& s = *parsed->serverListArray[0];
    EXPECT_EQ(s.sectionName(), "玄武区");
    EXPECT_EQ(s.serverName(), "雁门关");
    EXPECT_EQ(s.serverIP(), "127.0.0.16");
    EXPECT_EQ(s.serverPort(), 6310);
    EXPECT_EQ(s.sectionDescription(), "电信二线");
    EXPECT_EQ(s.serverDescription(), "推荐");
    // The eighth field holds 1, yet isOpen is expected false, so the open flag is not taken from
    // that field.
    EXPECT_FALSE(s.isOpen());
    // Pointer equality: the list and the section map hold the same shared object, not two equal
    // records.
    EXPECT_EQ(parsed->sectionData.at("玄武区")[0], parsed->serverListArray[0]) << "the map holds the same records";
}

TEST(ServerCatalogueParse, PortIsTheLeadingInteger) {
    // The expectations follow leading-integer rules: leading whitespace is skipped, then an
    // optional sign, then digits up to the first non-digit. No digits gives 0, values beyond int
    // range clamp to INT32_MAX or INT32_MIN, and 65616 is kept even though it exceeds 65535.
    const std::pair<std::string, int> cases[] = {
        {" 443", 443},
        {"8080a", 8080},
        {"a8080", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"65616", 65616},
        {"  \v12", 12},
        {"1 2", 1},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"-", 0},
    };
    for (const auto& [field, port] : cases) {
        SCOPED_TRACE(field);
        auto parsed = ServerCatalogue::parse(line("A", "a", field));
        ASSERT_TRUE(parsed && parsed->serverListArray.size() == 1);
        EXPECT_EQ(parsed->serverListArray[0]->serverPort(), port);
    }
}

TEST(ServerCatalogueParse, FieldCountHoldsWhereverTheTabsFall) {
    // Fields of every width from 0 to 17 put the tabs at each position of an eight-byte word.
    for (size_t width = 0; width <= 17; ++width) {
        SCOPED_TRACE(width);
        const std::string field(width, 'x');
        std::string ten = field;
        for (int k = 1; k < 10; ++k) ten.append("\t").append(field);
        std::string text = ten.substr(0, ten.rfind('\t'));                                  // nine fields
        text.append("\n").append(ten).append("\n").append(ten).append("\t").append(field);  // ten, then eleven
        text.append("\n").append(ten);
        // Only the two ten-field lines count, giving two records. This holds at width 0 too, where
        // every field is empty; the nine- and eleven-field lines are skipped.
        auto parsed = ServerCatalogue::parse(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->serverListArray.size(), 2u);
    }
}

TEST(ServerCatalogueParse, EachLineHasOneRecordWhicheverListHandsItOut) {
    // Runs are A(a1, same), then B(b1), then A(same, a4), so the name "same" sits at indexes 1 and
    // 3 and A's last run starts at index 3.
    auto parsed = ServerCatalogue::parse(line("A", "a1") + "\n" + line("A", "same") + "\n" + line("B", "b1") + "\n" +
                                         line("A", "same") + "\n" + line("A", "a4"));
    ASSERT_TRUE(parsed.has_value());
    const ServerCatalogue::ServerList& all = parsed->serverListArray;
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[1], all[1]);
    EXPECT_EQ(all.front(), all[0]);
    EXPECT_EQ(*all.begin(), all[0]);
    const std::vector<std::shared_ptr<ServerObject>> iterated(all.begin(), all.end());
    ASSERT_EQ(iterated.size(), 5u);
    for (size_t i = 0; i < iterated.size(); ++i) EXPECT_EQ(iterated[i], all[i]) << i;

    EXPECT_EQ(parsed->sectionData.at("B")[0], all[2]);
    EXPECT_EQ(parsed->sectionData.at("A").front(), all[3]) << "A's last run";
    EXPECT_EQ(parsed->sectionData.at("A").back(), all.back());

    // Copying the catalogue shares the records, so setting isOpen through the original list shows
    // up in the copy's sectionData.
    const ServerCatalogue copy = *parsed;
    EXPECT_EQ(copy.serverListArray[4], all[4]) << "copies share their records";
    all[4]->setIsOpen(true);
    EXPECT_TRUE(copy.sectionData.at("A")[1]->isOpen());

    // firstNamed returns the earliest match or nullptr. Across the whole list that is index 1;
    // within A's last run it is index 3; an empty list gives nullptr.
    EXPECT_EQ(all.firstNamed("same"), all[1]) << "the first of two servers of one name";
    EXPECT_EQ(parsed->sectionData.at("A").firstNamed("same"), all[3]);
    EXPECT_EQ(parsed->sectionData.at("A").firstNamed("a1"), nullptr) << "a1 is not in A's last run";
    EXPECT_EQ(all.firstNamed("b"), nullptr);
    EXPECT_EQ(ServerCatalogue::ServerList().firstNamed(""), nullptr);
}

TEST(ServerCatalogueParse, RecordsBuiltLateComeFromTheCatalogueOwnText) {
    std::string text = line("A", "a1") + "\n" + line("B", "b1", "443") + "\n";
    auto parsed = ServerCatalogue::parse(text);
    ASSERT_TRUE(parsed.has_value());
    // The source text is overwritten and dropped, then the parsed catalogue is reset. Records kept
    // through a list or a copy must still read their fields correctly, so they cannot depend on
    // the caller's string.
    text.assign(text.size(), '\t');
    text = std::string();
    const ServerCatalogue::ServerList kept = parsed->sectionData.at("B");
    const ServerCatalogue copy = *parsed;
    parsed.reset();

    const auto b1 = kept[0];
    EXPECT_EQ(b1->sectionName(), "B");
    EXPECT_EQ(b1->serverName(), "b1");
    EXPECT_EQ(b1->serverIP(), "127.0.0.1");
    EXPECT_EQ(b1->serverPort(), 443);
    EXPECT_EQ(b1->serverDescription(), "火爆");
    EXPECT_EQ(copy.serverListArray[1], b1);
    EXPECT_EQ(copy.serverListArray[0]->serverName(), "a1");
}

TEST(ServerCatalogueParse, UnusableTextsGiveNoCatalogue) {
    // A case-sensitive "error" anywhere gives no value, even on a skipped line or after padding.
    // So does any invalid UTF-8: stray bytes, a cut sequence, an encoded surrogate or binary data.
    const std::pair<const char*, std::string> cases[] = {
        {"error in a server name", line("A", "terrors")},
        {"error on a skipped line", line("A", "a1") + "\nerror"},
        {"error at the very end", line("A", "a1") + "\n" + std::string(1000, ' ') + "error"},
        {"not UTF-8", line("A", "a\xff")},
        {"truncated UTF-8", line("A", "a") + "\xe9\x9d"},
        {"UTF-16 surrogate encoded in UTF-8", line("A", "\xed\xa0\x80")},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xd8", 18)},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(ServerCatalogue::parse(text).has_value());
    }
}

TEST(ServerCatalogueParse, HugeTextKeepsEveryUsedLine) {
    std::string text;
    const int count = 200000;
    for (int i = 0; i < count; ++i) text += line("区" + std::to_string(i / 1000), "服" + std::to_string(i)) + "\n";
    text += "short\tline\n";
    auto parsed = ServerCatalogue::parse(text);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->serverListArray.size(), static_cast<size_t>(count));
    EXPECT_EQ(parsed->sectionList.size(), 200u);
    EXPECT_EQ(parsed->sectionData.at("区199").size(), 1000u);
    EXPECT_EQ(*parsed->serverListArray.back()->serverName(), "服199999");
}

// Writes and resizes serverlist.ini in the documents directory, where parseListFile reads it.
class ServerCatalogueFile : public velmora::test::VelmoraTest {
protected:
    void writeList(const std::string& bytes) { writeFile(documents() + "/serverlist.ini", bytes); }
    // The catalogue made `size` bytes long; past what was written, a hole of zero bytes that
    // takes no disk. False when the file system cannot.
    bool resizeList(std::uint64_t size) {
        // Opens without O_CREAT, so writeList must have created the file first. ftruncate then
        // extends it with zero bytes or cuts it.
        const int fd = ::open((documents() + "/serverlist.ini").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool resized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        return resized;
    }
};

TEST_F(ServerCatalogueFile, ACatalogueAtItsBoundIsReadAndOnePastItIsLikeAnUnreadableOne) {
    // One used line, then zero bytes up to the bound: a line without tabs, passed over.
    writeList(line("A", "a1") + "\n");
    // Extended with zeros to exactly kMaxFileBytes, the file still parses, and the zero run adds
    // no server.
    ASSERT_TRUE(resizeList(ServerCatalogue::kMaxFileBytes));
    auto atBound = ServerCatalogue::parseListFile();
    ASSERT_TRUE(atBound.has_value());
    EXPECT_EQ(serverNames(atBound->serverListArray), (Names{"a1"}));

    // One byte more and parseListFile gives no value, the same as for an unreadable file, and
    // leaves the file unchanged.
    ASSERT_TRUE(resizeList(ServerCatalogue::kMaxFileBytes + 1));
    EXPECT_FALSE(ServerCatalogue::parseListFile().has_value()) << "one byte past the bound";
    EXPECT_EQ(std::filesystem::file_size(documents() + "/serverlist.ini"), ServerCatalogue::kMaxFileBytes + 1)
        << "the file is left as it is";
}

TEST_F(ServerCatalogueFile, ASparse64GigabyteCatalogueIsRefusedAtOnce) {
    writeList(line("A", "a1") + "\n");
    // 64 << 30 bytes is 64 GiB.
    if (!resizeList(std::uint64_t{64} << 30)) GTEST_SKIP() << "this file system makes no 64 GB sparse file";
    // Refused on its size alone: reading it first would ask for 64 GB or run into the test's
    // time limit.
    EXPECT_FALSE(ServerCatalogue::parseListFile().has_value());
}

TEST_F(ServerCatalogueFile, CallerKeepsItsCatalogueWhenTheFileIsUnusable) {
    writeList(line("A", "a1") + "\n" + line("B", "b1"));
    auto held = ServerCatalogue::parseListFile();
    ASSERT_TRUE(held.has_value());
    // An "error" text and a non-UTF-8 byte string each give no value, as does a missing file. The
    // catalogue returned earlier is a separate value and keeps its sections.
    for (const std::string& bad : {line("C", "error page"), std::string("\xfe\xff\0A", 4)}) {
        writeList(bad);
        EXPECT_FALSE(ServerCatalogue::parseListFile().has_value());
    }
    std::filesystem::remove(documents() + "/serverlist.ini");
    EXPECT_FALSE(ServerCatalogue::parseListFile().has_value());
    EXPECT_EQ(held->sectionList, (Names{"A", "B"}));

    // A readable file without any ten-field line gives an empty catalogue rather than no value.
    writeList("just some text\n");
    auto emptied = ServerCatalogue::parseListFile();
    ASSERT_TRUE(emptied.has_value()) << "readable without a used line: everything becomes empty";
    EXPECT_TRUE(emptied->serverListArray.empty() && emptied->sectionList.empty() && emptied->sectionData.empty());
}

TEST_F(ServerCatalogueFile, RecordsBuiltAfterTheFileChangedComeFromWhatWasRead) {
    writeList(line("A", "a1") + "\n" + line("A", "a2", "8080"));
    auto parsed = ServerCatalogue::parseListFile();
    ASSERT_TRUE(parsed.has_value());
    // The file is replaced and then deleted after parsing. Records built afterwards must still
    // reflect the first contents.
    writeList(line("Z", "z1") + "\n" + line("Z", "z2", "1"));
    std::filesystem::remove(documents() + "/serverlist.ini");
    const auto a2 = parsed->serverListArray[1];
    EXPECT_EQ(a2->sectionName(), "A");
    EXPECT_EQ(a2->serverName(), "a2");
    EXPECT_EQ(a2->serverPort(), 8080);
    EXPECT_EQ(parsed->serverListArray.firstNamed("a1"), parsed->sectionData.at("A")[0]);
}

TEST_F(ServerCatalogueFile, ShippedCatalogueListsLoopbackServersOnly) {
    auto resource = platform::Bundle::main().pathForResource("serverlist", "ini");
    ASSERT_TRUE(resource.has_value());
    // Copies the bundled resource into the documents directory, read with the same size bound, so
    // parseListFile sees exactly that text.
    writeList(*platform::FileManager::contentsAtPath(*resource, ServerCatalogue::kMaxFileBytes));
    auto parsed = ServerCatalogue::parseListFile();
    ASSERT_TRUE(parsed.has_value());
    EXPECT_GE(parsed->serverListArray.size(), 15u);
    EXPECT_GE(parsed->sectionList.size(), 3u);
    size_t inRuns = 0;
    for (const auto& section : parsed->sectionList) inRuns += parsed->sectionData.at(section).size();
    // The run sizes add up to the list size only if no section reappears after another, because
    // sectionData keeps just a section's last run.
    EXPECT_EQ(inRuns, parsed->serverListArray.size()) << "each section's lines are adjacent";
    for (const auto& s : parsed->serverListArray) {
        SCOPED_TRACE(*s->serverName());
        // rfind at position 0 is a prefix test: each IP must start with 127.0.0.
        EXPECT_EQ(s->serverIP()->rfind("127.0.0.", 0), 0u);
        EXPECT_GT(s->serverPort(), 0);
        EXPECT_LE(s->serverPort(), 65535);
    }
}

}  // namespace
