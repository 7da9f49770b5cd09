// The step table of the load-time run.
#include "run/run.hpp"

#include "run/fragments.hpp"

namespace kelvane::installer {

const std::array<Step, 4> RUN_STEPS = {{
    {PanelFile::html, Routine::after_line, ANCHOR_MENU, code1, 3},
    {PanelFile::html, Routine::after_two_lines, ANCHOR_FIELDS, code2, 3},
    {PanelFile::js, Routine::after_line, ANCHOR_CALL, code3, 3},
    {PanelFile::js, Routine::after_three_lines, ANCHOR_SCRIPT, code4, 3},
}};

}  // namespace kelvane::installer
