"""The strategy lab: the real Kelvane strategy played over many sessions."""
import os

# One BLAS thread in the lab's processes: its figures are small vector work, and idle BLAS
# threads spinning beside the workers take cores they (or a shared machine) want. Set before
# numpy loads; the worker processes inherit it. A value the user set is kept.
for _name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ.setdefault(_name, "1")
