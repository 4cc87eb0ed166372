#!/usr/bin/env python3
"""Writes the program's own pictures (data/icons/*.svg): the 19 images of IL1 and the window icon.
Drawn on a 16 x 16 grid with whole-pixel strokes so they stay crisp at 16 px and scale on high DPI."""
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "data", "icons")

def svg(body, size=16):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 16 16">{body}</svg>\n')

PAGE = '<path d="M3.5 1.5h6l3 3v10h-9z" fill="#fff" stroke="#555"/><path d="M9.5 1.5v3h3" fill="none" stroke="#555"/>'
LINES = '<path d="M5 7.5h6M5 9.5h6M5 11.5h4" stroke="#8aa" />'
FOLDER = '<path d="M1.5 3.5h5l1 1.5h7v9h-13z" fill="#f4c542" stroke="#a07808"/>'
FOLDER_OPEN = ('<path d="M1.5 3.5h5l1 1.5h6v2" fill="#f4c542" stroke="#a07808"/>'
               '<path d="M1.5 14.5l2-7.5h12l-2 7.5z" fill="#fbe08a" stroke="#a07808"/><path d="M1.5 3.5v11" stroke="#a07808"/>')
BOOK = ('<path d="M2.5 2.5h9.5a1.5 1.5 0 0 1 1.5 1.5v10.5h-9.5a1.5 1.5 0 0 1-1.5-1.5z" fill="#3f8f4f" stroke="#1d5a2a"/>'
        '<path d="M4.5 2.5v12" stroke="#1d5a2a"/><path d="M6.5 5.5h5" stroke="#d8f0d0"/>')
BOOK_OPEN = ('<path d="M8 4c-2-1.5-4.5-1.5-6.5-1v10.5c2-0.5 4.5-0.5 6.5 1c2-1.5 4.5-1.5 6.5-1V3c-2-0.5-4.5-0.5-6.5 1z" '
             'fill="#fff" stroke="#1d5a2a"/><path d="M8 4v10.5" stroke="#1d5a2a"/>'
             '<path d="M3 6h3.5M3 8h3.5M9.5 6h3.5M9.5 8h3.5" stroke="#3f8f4f"/>')

ICONS = {
    1: FOLDER_OPEN,
    2: ('<path d="M1.5 1.5h11l2 2v11h-13z" fill="#3b6fb6" stroke="#1e3f6e"/>'
        '<path d="M4.5 1.5h7v4.5h-7z" fill="#e8eef8" stroke="#1e3f6e"/><path d="M9.5 2.5v2.5" stroke="#1e3f6e"/>'
        '<path d="M3.5 9.5h9v5h-9z" fill="#fff" stroke="#1e3f6e"/>'),
    3: PAGE + '<path d="M6 8l5 5M11 8l-5 5" stroke="#c62828" stroke-width="2"/>',
    4: '<path d="M5 4L1.5 7.5L5 11" fill="none" stroke="#1e5fb4" stroke-width="2"/><path d="M2 7.5h7.5a4 4 0 0 1 0 8H7" fill="none" stroke="#1e5fb4" stroke-width="2"/>',
    5: '<path d="M11 4l3.5 3.5L11 11" fill="none" stroke="#1e5fb4" stroke-width="2"/><path d="M14 7.5H6.5a4 4 0 0 0 0 8H9" fill="none" stroke="#1e5fb4" stroke-width="2"/>',
    6: ('<circle cx="4.5" cy="12" r="2.5" fill="none" stroke="#333" stroke-width="1.5"/>'
        '<circle cx="11.5" cy="12" r="2.5" fill="none" stroke="#333" stroke-width="1.5"/>'
        '<path d="M6 10L12 1.5M10 10L4 1.5" stroke="#777" stroke-width="1.5"/>'),
    7: ('<path d="M1.5 1.5h7v9h-7z" fill="#fff" stroke="#555"/><path d="M6.5 5.5h8v9h-8z" fill="#fff" stroke="#555"/>'
        '<path d="M8.5 8.5h4M8.5 10.5h4M8.5 12.5h3" stroke="#8aa"/>'),
    8: ('<path d="M2.5 2.5h10v12h-10z" fill="#c8934a" stroke="#7a5220"/><path d="M5.5 1.5h4v2h-4z" fill="#ccc" stroke="#555"/>'
        '<path d="M7.5 6.5h7v8h-7z" fill="#fff" stroke="#555"/><path d="M9 9h4M9 11h4" stroke="#8aa"/>'),
    9: ('<path d="M3.5 4.5h9l-1 10h-7z" fill="#ddd" stroke="#555"/><path d="M2 4.5h12M6 2.5h4" stroke="#555" stroke-width="1.5"/>'
        '<path d="M6.5 6.5v6M9.5 6.5v6" stroke="#777"/>'),
    10: '<circle cx="6.5" cy="6.5" r="4.5" fill="#e3f0ff" stroke="#333" stroke-width="1.5"/><path d="M10 10l4.5 4.5" stroke="#333" stroke-width="2.5"/>',
    11: ('<circle cx="5.5" cy="5.5" r="3.5" fill="#e3f0ff" stroke="#333" stroke-width="1.3"/><path d="M8 8l2.5 2.5" stroke="#333" stroke-width="2"/>'
         '<path d="M9 13.5h5.5M12.5 11.5l2 2-2 2" fill="none" stroke="#2e7d32" stroke-width="1.3"/>'),
    12: ('<circle cx="8" cy="8" r="6.5" fill="#1e6fd9" stroke="#124a94"/>'
         '<path d="M5.8 6.2a2.2 2.2 0 1 1 3.2 2c-0.7 0.4-1 0.8-1 1.6v0.4" fill="none" stroke="#fff" stroke-width="1.6"/>'
         '<circle cx="8" cy="12.3" r="1" fill="#fff"/>'),
    13: BOOK,
    14: BOOK_OPEN,
    15: FOLDER,
    16: FOLDER_OPEN,
    17: PAGE + LINES,
    18: PAGE + LINES + '<path d="M9 14l1-3 4.5-4.5 2 2L12 13z" fill="#e5a00d" stroke="#7a5220"/>',
    19: ('<path d="M12.5 1.5l2 2-8 8-3 1 1-3z" fill="#e5a00d" stroke="#7a5220"/><path d="M1.5 14.5h13" stroke="#3f8f4f" stroke-width="1.5"/>'
         '<path d="M11 3l2 2" stroke="#7a5220"/>'),
}

WINDOW = ('<rect x="0.5" y="0.5" width="15" height="15" rx="3" fill="#f3f8ee" stroke="#3f8f4f"/>'
          '<path d="M8 14.5V6" stroke="#3f8f4f" stroke-width="1.4"/>'
          '<path d="M8 9C5 9 3 7 3 4c3 0 5 2 5 5z" fill="#5cb85c" stroke="#2e6b2e" stroke-width="0.8"/>'
          '<path d="M8 7c0-3 2-5 5-5 0 3-2 5-5 5z" fill="#8fd16a" stroke="#2e6b2e" stroke-width="0.8"/>')

def main():
    os.makedirs(OUT, exist_ok=True)
    for n, body in ICONS.items():
        with open(os.path.join(OUT, f"{n:02d}.svg"), "w") as f:
            f.write(svg(body))
    with open(os.path.join(OUT, "qinghe.svg"), "w") as f:
        f.write(svg(WINDOW, 64))

if __name__ == "__main__":
    main()
