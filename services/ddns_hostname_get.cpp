/*
 * Runs the DDNS info tool and copies the first line it prints to the caller. A tool that prints
 * nothing still gives 0, with an empty string, so the result alone does not prove a hostname.
 */
#include <string>

#include "core/internal/log.h"
#include "core/internal/program_reader.h"
#include "services/internal/notify.h"
#include "zelk_notify.h"

int ZELKDdnsHostnameGet(char *buf, int size)
{
    if (buf == nullptr || size <= 0)
        return -1;
    ylib::child::ProgramReader tool({ZELK_DDNS_INFO_TOOL, "--get-hostname"});
    if (tool.Stream() == nullptr) {
        YLOG_ERR("failed to popen 'zelkddnsinfo --get-hostname', errno=%m");
        return -1;
    }
    std::string line;
    buf[0] = '\0';
    if (tool.ReadLine(line, static_cast<std::size_t>(size)))
        ylib::notify::CopyOut(line, buf, size);
    tool.Close();
    return 0;
}
