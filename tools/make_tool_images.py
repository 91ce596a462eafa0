#!/usr/bin/env python3
"""Writes the tool palette's button images (our own art) as SVG files into
resources/images/: a background for each size, state and kind of button,
and an icon for each tool, size and state the palette asks for."""
import os
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', 'resources', 'images')
SIZES = {'small': 30, 'big': 44}
INK = {'up': '#1d2b3a', 'down': '#0b1624'}
ACCENT = {'up': '#2f6fb5', 'down': '#14467f'}
FILL = {'up': '#9cc3ec', 'down': '#6f9fd3'}

def svg(size, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 24 24">\n'
            f'{body}\n</svg>\n')

def background(state, multi):
    top, bottom, edge = ('#fbfbfb', '#dcdcdc', '#9a9a9a') if state == 'up' else ('#c3d3e6', '#9fb6d1', '#4f6a8c')
    body = ('<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient></defs>\n'
            f'<rect x="0.5" y="0.5" width="23" height="23" rx="3" fill="url(#g)" stroke="{edge}"/>')
    if multi:
        mark = '#555555' if state == 'up' else '#27415f'
        body += f'\n<path d="M23 17 L23 23 L17 23 Z" fill="{mark}"/>'
    return body

def dot(x, y, s, r=1.8):
    return f'<circle cx="{x}" cy="{y}" r="{r}" fill="{ACCENT[s]}" stroke="{INK[s]}" stroke-width="0.8"/>'

def line(x1, y1, x2, y2, s, w=1.6):
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{INK[s]}" stroke-width="{w}" stroke-linecap="round"/>'

def arrow_cursor(s, dx=0.0):
    return (f'<path d="M{6+dx} 4 L{6+dx} 18 L{9.5+dx} 14.5 L{12+dx} 20 L{14+dx} 19 L{11.5+dx} 13.5 L{16+dx} 13.5 Z" '
            f'fill="{INK[s]}" stroke="#ffffff" '
            'stroke-width="0.8" stroke-linejoin="round"/>')

TRI = '5,18 12,5 19,18'

def icon(stem, s):
    if stem == 'arrowtranslate':
        return arrow_cursor(s)
    if stem == 'arrowrotate':
        return arrow_cursor(s, -2) + (f'<path d="M14 6 A6 6 0 0 1 20 12" fill="none" stroke="{ACCENT[s]}" stroke-width="1.6"/>'
                                       f'<path d="M20 12 L18 9.5 L21.8 9.8 Z" fill="{ACCENT[s]}"/>')
    if stem == 'arrowdilate':
        return arrow_cursor(s, -2) + (f'<path d="M15 5 L20 5 L20 10" fill="none" stroke="{ACCENT[s]}" stroke-width="1.6"/>'
                                       f'<line x1="15" y1="10" x2="20" y2="5" stroke="{ACCENT[s]}" stroke-width="1.6"/>')
    if stem == 'point':
        return dot(12, 12, s, 3)
    if stem == 'circle':
        return f'<circle cx="12" cy="12" r="7.5" fill="none" stroke="{INK[s]}" stroke-width="1.6"/>' + dot(12, 12, s, 1.6) + dot(19.5, 12, s, 1.6)
    if stem == 'segment':
        return line(5, 18, 19, 6, s) + dot(5, 18, s) + dot(19, 6, s)
    if stem == 'ray':
        return line(5, 18, 20, 5, s) + f'<path d="M21 4 L16.8 5.4 L19.6 8.2 Z" fill="{INK[s]}"/>' + dot(5, 18, s)
    if stem == 'line':
        return line(2, 21, 22, 3, s) + f'<path d="M22.5 2.5 L18.2 3.8 L21.2 6.8 Z" fill="{INK[s]}"/><path d="M1.5 21.5 L5.8 20.2 L2.8 17.2 Z" fill="{INK[s]}"/>' + dot(8, 15.6, s) + dot(16, 8.4, s)
    if stem == 'polygonedges':
        return f'<polygon points="{TRI}" fill="none" stroke="{INK[s]}" stroke-width="1.6" stroke-linejoin="round"/>' + dot(5, 18, s) + dot(12, 5, s) + dot(19, 18, s)
    if stem == 'polygonboth':
        return f'<polygon points="{TRI}" fill="{FILL[s]}" stroke="{INK[s]}" stroke-width="1.6" stroke-linejoin="round"/>' + dot(5, 18, s) + dot(12, 5, s) + dot(19, 18, s)
    if stem == 'polygon':
        return f'<polygon points="{TRI}" fill="{FILL[s]}" stroke="none"/>' + dot(5, 18, s) + dot(12, 5, s) + dot(19, 18, s)
    if stem == 'info':
        return (f'<circle cx="12" cy="12" r="8" fill="none" stroke="{INK[s]}" stroke-width="1.6"/>'
                f'<circle cx="12" cy="7.8" r="1.3" fill="{INK[s]}"/><rect x="10.9" y="10.2" width="2.2" height="7" rx="0.6" fill="{INK[s]}"/>')
    if stem == 'text':
        return (f'<path d="M6 19 L11 5 L13 5 L18 19 M8.2 13.5 L15.8 13.5" fill="none" stroke="{INK[s]}" '
                'stroke-width="2" stroke-linejoin="round" stroke-linecap="round"/>')
    if stem == 'custom':
        return (f'<polygon points="4,17 9,7 14,17" fill="none" stroke="{INK[s]}" stroke-width="1.4" stroke-linejoin="round"/>'
                + dot(4, 17, s, 1.4) + dot(9, 7, s, 1.4) + dot(14, 17, s, 1.4)
                + f'<path d="M15 8 L21 12 L15 16 Z" fill="{ACCENT[s]}" stroke="{INK[s]}" stroke-width="0.8" stroke-linejoin="round"/>')
    if stem == 'annotate':
        return (f'<path d="M4 18 C7 13 10 19 13 14" fill="none" stroke="{ACCENT[s]}" stroke-width="2" stroke-linecap="round"/>'
                f'<path d="M13 14 L19 5 L21 6.5 L15 15.5 Z" fill="{INK[s]}"/><path d="M13 14 L15 15.5 L12.4 16.6 Z" fill="{ACCENT[s]}"/>')
    raise KeyError(stem)

# Tool number: image stem, and whether it uses "xx" (both states alike).
TOOLS = {1: 'arrowtranslate', 2: 'arrowrotate', 3: 'arrowdilate', 4: 'point', 5: 'circle', 6: 'segment', 7: 'ray',
         8: 'line', 9: 'polygonedges', 10: 'polygonboth', 11: 'polygon', 12: 'info', 13: 'text', 14: 'custom',
         17: 'annotate'}
XX = {1, 4, 6, 7, 8, 13, 14}

def names():
    out = {}
    for size, px in SIZES.items():
        for state in ('up', 'down'):
            for kind in ('multi', 'solo'):
                out[f'tool{size}{state}_{kind}.svg'] = svg(px, background(state, kind == 'multi'))
        for tool, stem in TOOLS.items():
            if tool in XX or (tool == 9 and size == 'small'):
                out[f'tool{size}xx_{stem}.svg'] = svg(px, icon(stem, 'up'))
            else:
                for state in ('up', 'down'):
                    out[f'tool{size}{state}_{stem}.svg'] = svg(px, icon(stem, state))
    return out

if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    for name, text in names().items():
        with open(os.path.join(OUT, name), 'w') as f:
            f.write(text)
    print(len(names()), 'images')
