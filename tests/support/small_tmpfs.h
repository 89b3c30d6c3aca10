#pragma once

#include <filesystem>
#include <string>

namespace vorel::test {

// A tmpfs of a few pages and inodes, mounted for one test (mounting needs root, as in CI) and
// unmounted when the object goes.
class SmallTmpfs {
public:
    SmallTmpfs(const std::filesystem::path& where, const char* options);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    std::string why_not() const;

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    int error_ = 0;
};

// Takes every free block (one file grown until the write fails) or every free inode (empty files
// until creating one fails); returns the errno that stopped it. The files are named "filler...".
int fill_blocks(const std::filesystem::path& dir);
int fill_inodes(const std::filesystem::path& dir);
// Removes the "filler..." files again, giving the space back.
void remove_fillers(const std::filesystem::path& dir);

}  // namespace vorel::test
