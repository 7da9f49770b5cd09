"""The report: the terminal's text, the JSON and CSV files and the charts."""
