"""Placeholder until its tests land."""
import sys
sys.exit(77)
