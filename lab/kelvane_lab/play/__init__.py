"""The player: a run's sessions cut in chunks and played in this process, on local worker processes
or on a Dask cluster, put together in their order whoever played them."""
