<?xml version="1.0" encoding="utf-8"?>
<!-- The start-up logos, described here because their names have capitals (loose scene files are
     named in lower case). The splash shows "Corvane_logo", then "brindles_logo"; a click skips a
     logo once it has shown for 0.3 s. The veil starts clear: only the first logo plays "fadein". -->
<resources>
	<resource name="Corvane_logo" type="scene_resource">
		<geometry name="picture" model="logos.corvane" motion="logos.show" local="1 0 0 0 1 0 0 0 1 0 768 0">
			<add_motion name="appear" first="0" last="1" length="0.8"/>
			<add_motion name="working" first="1" last="2" length="1.6"/>
			<add_motion name="disappear" first="2" last="3" length="0.6"/>
		</geometry>
		<geometry name="veil" model="logos.veil" motion="logos.veil" color="0 1 1 1" local="16 0 0 0 16 0 0 0 1 0 768 -10">
			<add_motion name="fadein" first="0" last="1" length="0.8"/>
		</geometry>
	</resource>
	<resource name="brindles_logo" type="scene_resource">
		<geometry name="picture" model="logos.brindles" motion="logos.show" local="1 0 0 0 1 0 0 0 1 0 768 0">
			<add_motion name="appear" first="0" last="1" length="0.8"/>
			<add_motion name="working" first="1" last="2" length="1.6"/>
			<add_motion name="disappear" first="2" last="3" length="0.6"/>
		</geometry>
		<geometry name="veil" model="logos.veil" motion="logos.veil" color="0 1 1 1" local="16 0 0 0 16 0 0 0 1 0 768 -10">
			<add_motion name="fadein" first="0" last="1" length="0.8"/>
		</geometry>
	</resource>
</resources>
