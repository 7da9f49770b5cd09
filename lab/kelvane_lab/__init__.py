"""The strategy lab: the real Kelvane strategy played over many sessions."""
