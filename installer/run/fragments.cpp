// The four blocks the installer adds to the host's control page and script, and their anchor lines.
// Layout: outer HTML elements at 36 blanks, inner ones at 40, options at 44.
#include "run/fragments.hpp"

namespace kelvane::installer {

// The strategy menu entry, after the Vellumor entry.
const std::string_view code1 = R"KLV(
                                            <option value="Kelvane">Kelvane</option>
)KLV";

// The option fields; ends inside klv_reset_losses_container, which the repeated line
// after the anchor input closes.
const std::string_view code2 = R"KLV(
                                    <div id="klv_family_container" class="hidden">
                                        <select id="klv_family" name="klv_family">
                                            <option value="" disabled selected>Choose between dozens or columns:</option>
                                            <option value="dozens">Dozens</option>
                                            <option value="columns">Columns</option>
                                        </select>
                                    </div>

                                    <div id ="klv_option_container" class="input-row hidden">
                                        <select id="klv_option" name="klv_option">
                                            <option value="" disabled selected>Choose an option:</option>
                                            <option value="static 1&2">First and Second</option>
                                            <option value="static 1&3">First and Third</option>
                                            <option value="static 2&3">Second and Third</option>
                                            <option value="ftw">F.T.W.</option>
                                            <option value="plague">Plague</option>
                                            <option value="slut">Slut</option>
                                            <option value="reverse slut">Reverse Slut</option>
                                            <option value="rarest">Rarest</option>
                                            <option value="ultimate">Ultimate</option>
                                        </select>
                                    </div>
                                    
                                    <!-- Put this INSIDE your <form> -->
                                    <div id="klv_ultimate_mode_container" class="collapse">
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="static 1&2"> First and Second</label></div>
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="static 1&3"> First and Third</label></div>
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="static 2&3"> Second and Third</label></div>
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="ftw"> F.T.W.</label></div>
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="plague"> Plague</label></div>
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="slut"> Slut</label></div>
                                        <div class="cb-mode"><label><input type="checkbox" name="selected_modes" value="reverse slut"> Reverse Slut</label></div>

                                        <!-- Where we'll inject hidden inputs named selected_modes[] right before submit -->
                                        <div class="cb-hidden"></div>
                                    </div>

                                    <div id="klv_reset_losses_container" class="hidden">
                                        <input type="number" id="klv_reset_losses" name="klv_reset_losses" placeholder="Reset after n losses" min="1">
)KLV";

// The call that wires the fields up on page load.
const std::string_view code3 = R"KLV(
toggleKelvaneOptions();
)KLV";

// The panel script: shows, hides and clears the fields as the strategy and option change.
const std::string_view code4 = R"KLV(
// Call this once on DOM ready: toggleKelvaneOptions();
function toggleKelvaneOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const KLVFamilyContainer = document.getElementById('klv_family_container');
    const KLVFamily = document.getElementById('klv_family');
    const KLVOptionContainer = document.getElementById('klv_option_container');
    const KLVOption = document.getElementById('klv_option');
    const resetContainer = document.getElementById('klv_reset_losses_container');
    const resetInput = document.getElementById('klv_reset_losses');
    const UltimateModeContainer = document.getElementById('klv_ultimate_mode_container');
    const SelectedModes = document.getElementById('selected_modes'); // optional

    if (!strategyDropdown || !KLVFamily || !KLVOption || !UltimateModeContainer) return;

    function collapseUltimateContainer(show) {
        if (show) {
            UltimateModeContainer.classList.add('open');
            UltimateModeContainer.style.display = 'block';
            UltimateModeContainer.style.maxHeight = '1000px';
            UltimateModeContainer.style.overflow = 'visible';
            UltimateModeContainer.style.transition = 'max-height 0.3s ease';
        } else {
            UltimateModeContainer.classList.remove('open');
            UltimateModeContainer.style.maxHeight = '0';
            UltimateModeContainer.style.overflow = 'hidden';
            setTimeout(function () {
                if (!UltimateModeContainer.classList.contains('open')) {
                    UltimateModeContainer.style.display = 'none';
                }
            }, 300);
        }
    }

    function updateUltimateVisibility() {
        const isKLV = strategyDropdown.value === 'Kelvane';
        const isUltimate = KLVOption.value === 'ultimate';
        collapseUltimateContainer(isKLV && isUltimate);
    }

    (function init() {
        updateUltimateVisibility();
    })();

    strategyDropdown.addEventListener('change', function () {
        if (strategyDropdown.value === 'Kelvane') {
            KLVFamilyContainer.classList.remove('hidden');
            KLVOptionContainer.classList.remove('hidden');
            resetContainer.classList.remove('hidden');
            KLVFamily.setAttribute('required', 'required');
            KLVOption.setAttribute('required', 'required');
        } else {
            KLVFamilyContainer.classList.add('hidden');
            KLVOptionContainer.classList.add('hidden');
            resetContainer.classList.add('hidden');
            KLVFamily.removeAttribute('required');
            KLVOption.removeAttribute('required');
            KLVFamily.selectedIndex = 0;
            KLVOption.selectedIndex = 0;
            resetInput.value = '';
            if (SelectedModes) SelectedModes.value = '[]';
            collapseUltimateContainer(false);
        }
        updateUltimateVisibility();
    });

    KLVOption.addEventListener('change', function () {
        updateUltimateVisibility();
    });

    const form = strategyDropdown.closest('form');
    if (form) {
        form.addEventListener('reset', function () {
            setTimeout(function () {
                KLVFamily.selectedIndex = 0;
                KLVOption.selectedIndex = 0;
                resetInput.value = '';
                if (SelectedModes) SelectedModes.value = '[]';
                updateUltimateVisibility();
            }, 0);
        });
    }
}
            
)KLV";

const std::string_view ANCHOR_MENU = R"KLV(<option value="Vellumor">Vellumor</option> )KLV";
const std::string_view ANCHOR_FIELDS =
    R"KLV(                                        <input type="number" id="brellin_center_input" name="brellin_center" placeholder="Your lucky number" min="1" max="36">)KLV";
const std::string_view ANCHOR_CALL = "toggleTesselOptions();";
const std::string_view ANCHOR_SCRIPT = R"KLV(brellinInput.value = "";)KLV";

}  // namespace kelvane::installer
