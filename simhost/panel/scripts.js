// Zentaro Roulette control panel (stand-in for the host's script): each strategy shows its own
// fields, and the submit copies the checked mode boxes into hidden selected_modes[] inputs.

function toggleTesselOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const tesselContainer = document.getElementById('tessel_container');
    const tesselInput = document.getElementById('tessel_level_input');
    if (!strategyDropdown || !tesselContainer || !tesselInput) return;

    strategyDropdown.addEventListener('change', function () {
        if (strategyDropdown.value === 'Tessel') {
            tesselContainer.classList.remove('hidden');
        } else {
            tesselContainer.classList.add('hidden');
            tesselInput.value = "";
        }
    });
}

function toggleBrellinOptions() {
    const strategyDropdown = document.getElementById('option_menu_strategy');
    const brellinContainer = document.getElementById('brellin_container');
    if (!strategyDropdown || !brellinContainer) return;

    strategyDropdown.addEventListener('change', function () {
        if (strategyDropdown.value === 'Brellin') {
            brellinContainer.classList.remove('hidden');
        } else {
            brellinContainer.classList.add('hidden');
            clearBrellinInput();
        }
    });
}

function clearBrellinInput() {
    const brellinInput = document.getElementById('brellin_center_input');
    if (brellinInput) {
        brellinInput.value = "";
    }
}

// Fills every .cb-hidden holder with one hidden selected_modes[] input per checked mode box.
function injectSelectedModes(form) {
    form.querySelectorAll('.cb-hidden').forEach(function (holder) {
        holder.innerHTML = '';
        holder.parentElement.querySelectorAll('input[type="checkbox"][name="selected_modes"]:checked')
            .forEach(function (box) {
                const hidden = document.createElement('input');
                hidden.type = 'hidden';
                hidden.name = 'selected_modes[]';
                hidden.value = box.value;
                holder.appendChild(hidden);
            });
    });
}

document.addEventListener('DOMContentLoaded', function () {
    toggleTesselOptions();
    toggleBrellinOptions();

    const form = document.getElementById('panel_form');
    if (form) {
        form.addEventListener('submit', function () {
            injectSelectedModes(form);
        });
    }
});
