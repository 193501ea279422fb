#include "core/internal/program_reader.h"

#include "core/internal/secret_buffer.h"

namespace ylib::child {

ProgramReader::ProgramReader(std::vector<std::string> argv)
{
    if (argv.empty())
        return;
    run_ = spawn::RunAndRead(std::move(argv), kMaxOutput);
    if (run_.How() == spawn::Result::Ending::NotStarted)
        return;
    // A program that could not be run: its output is empty, its status 255.
    // fmemopen refuses an empty buffer on older C libraries.
    fp_ = run_.out.empty() ? std::fopen("/dev/null", "re")
                           : fmemopen(run_.out.data(), run_.out.size(), "r");
}

ProgramReader::~ProgramReader()
{
    Close();
    WipeString(run_.out);
}

bool ProgramReader::ReadLine(std::string &line, std::size_t cbMax)
{
    line.clear();
    if (!fp_ || cbMax < 2)
        return false;
    std::vector<char> buf(cbMax);
    if (!fgets(buf.data(), static_cast<int>(cbMax), fp_))
        return false;
    line = buf.data();
    return true;
}

int ProgramReader::Close()
{
    if (fp_) {
        fclose(fp_);
        fp_ = nullptr;
    }
    return run_.Code(-1);
}

} // namespace ylib::child
