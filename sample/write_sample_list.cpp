// write_sample_list FOLDER: writes a fresh BeispielListe.txt into FOLDER and
// prints its path.
#include "sample/sample_list.hpp"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Aufruf: write_sample_list ORDNER\n");
        return 2;
    }
    const lk::SampleListWrite written = lk::WriteSampleListTo(argv[1]);
    if (written.error) {
        std::fprintf(stderr, "%s: %s\n", written.path.c_str(),
                     lk::SystemErrorText(written.error.code).c_str());
        return 1;
    }
    std::printf("%s\n", written.path.c_str());
    return 0;
}
