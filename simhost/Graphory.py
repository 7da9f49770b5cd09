"""Stand-in host module Graphory (placeholder)."""
