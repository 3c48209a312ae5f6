#pragma once

// Makes this process's file calls answer as a file system without some features does (NFS, sshfs, exFAT
// over FUSE) while an object lives: the no-replace rename refused as an unknown flag (EINVAL), and links
// refused (EPERM). Only test programs built with RefusingFileSystem.cpp have it.
class RefusingFileSystem {
public:
    struct Refused {
        bool noReplaceRename = false;
        bool links = false;
    };

    explicit RefusingFileSystem(Refused refused);
    ~RefusingFileSystem();
    RefusingFileSystem(const RefusingFileSystem&) = delete;
    RefusingFileSystem& operator=(const RefusingFileSystem&) = delete;

    // How many calls were refused while this object lived: a test that refuses something and sees none
    // refused did not try what it meant to.
    int refusals() const;

private:
    int refusalsBefore_;
};
